# How this project declares its libraries and tests.
#
# tolvex_library(<name> [TEST_SUPPORT] [SOURCES <file>...] [PUBLIC <target>...] [PRIVATE <target>...]
#                [NEVER <target>...])
#   Library tolvex_<name> with the alias tolvex::<name>. Headers are included by their path from
#   the source root ("report/report.h"), but no target sees the whole source root: each library
#   exports an include root of its own folder only (tolvex_folder_include_root), so a target can
#   include a folder's headers only when it links a library of that folder. Without SOURCES it is a
#   header-only (INTERFACE) library. TEST_SUPPORT marks code only tests, fuzz targets and
#   benchmarks may link. NEVER names libraries it must not reach, directly or through others (a
#   link a layer gave up, so that it does not come back unseen). tools/check_layers.py checks every
#   include against the build's link graph (tolvex_link_graph.json, written at the end of the
#   configure step), and the NEVER links.
function(tolvex_library name)
  cmake_parse_arguments(L "TEST_SUPPORT" "" "SOURCES;PUBLIC;PRIVATE;NEVER" ${ARGN})
  set(target tolvex_${name})
  tolvex_folder_include_root(root ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_SOURCES)
    add_library(${target} ${L_SOURCES})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} tolvex::warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    target_link_libraries(${target} INTERFACE ${L_PUBLIC})
  endif()
  set_target_properties(${target} PROPERTIES TOLVEX_INCLUDE_ROOT ${root} TOLVEX_NEVER_LINKS "${L_NEVER}")
  if(L_TEST_SUPPORT)
    set_target_properties(${target} PROPERTIES TOLVEX_TEST_SIDE ON)
  endif()
  add_library(tolvex::${name} ALIAS ${target})
endfunction()

# tolvex_folder_include_root(<out-var> <folder>)
#   A directory of the build tree that holds one symbolic link, <path of folder from the source
#   root> -> <folder>: as an include directory it makes "<path>/x.h" reachable for that folder and
#   for no other.
function(tolvex_folder_include_root out folder)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  string(MAKE_C_IDENTIFIER "${relative}" id)
  set(root ${PROJECT_BINARY_DIR}/include_roots/${id})
  if(NOT IS_SYMLINK ${root}/${relative})
    get_filename_component(parent ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${root}/${relative} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# tolvex_add_test(<name> SOURCES <file>... LIBS <target>... [LABELS <label>...] [LOCK <resource>])
#   A test program beside the code it tests, on GoogleTest.
function(tolvex_add_test name)
  cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TOLVEX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tolvex::warnings)
  set_target_properties(${name} PROPERTIES TOLVEX_TEST_SIDE ON)
  if(CMAKE_CROSSCOMPILING)
    # Cross-built tests run under the emulator (Wine) one binary at a time.
    add_test(NAME ${name} COMMAND ${name})
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  else()
    if(T_LOCK)
      # Tests that share a resource of the machine run one at a time.
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${T_LABELS}" RESOURCE_LOCK "${T_LOCK}")
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${T_LABELS}")
    endif()
  endif()
endfunction()

# tolvex_windows_program(<target> <test-prefix>)
#   A Windows program as it ships: a release build is stripped after linking, its debug sections
#   kept beside it in <file>.debug (which the .exe names for a debugger), with both sizes in the
#   build log. Tests <test-prefix>_is_self_contained (the import table names system DLLs only, no
#   MinGW runtime) and, for a stripped build, <test-prefix>_is_stripped check the file.
function(tolvex_windows_program target prefix)
  set(scripts ${PROJECT_SOURCE_DIR}/cmake)
  set(stripped OFF)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$" AND CMAKE_OBJCOPY AND CMAKE_STRIP)
    set(file $<TARGET_FILE_NAME:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DWHEN=before -P ${scripts}/file_size.cmake
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_STRIP} --strip-all ${file}
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
      COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DWHEN=stripped -P ${scripts}/file_size.cmake
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
    set(stripped ON)
  endif()
  if(NOT TOLVEX_BUILD_TESTS OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  set(checks self_contained:check_imports)
  if(stripped)
    list(APPEND checks stripped:check_stripped)
  endif()
  foreach(check IN LISTS checks)
    string(REPLACE ":" ";" parts ${check})
    list(GET parts 0 what)
    list(GET parts 1 script)
    add_test(NAME ${prefix}_is_${what}
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                     -P ${scripts}/${script}.cmake)
    set_tests_properties(${prefix}_is_${what} PROPERTIES LABELS win32)
  endforeach()
endfunction()

# The link graph, for tools/check_layers.py: at the end of the configure step every target of the
# project gets an include root of its own folder (a program or test that is no tolvex_library
# included), and tolvex_link_graph.json in the build folder lists each target with its folder, its
# sources, what it links (aliases resolved), what it hands on to what links it, and the include
# directories its compiler is given. Nothing here names a folder: a new folder is in the graph as
# soon as it declares a target.
set(TOLVEX_LINK_GRAPH ${PROJECT_BINARY_DIR}/tolvex_link_graph.json)

function(_tolvex_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tolvex_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_tolvex_json_list out)
  set(text "")
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    if(text STREQUAL "")
      set(text "\"${item}\"")
    else()
      string(APPEND text ", \"${item}\"")
    endif()
  endforeach()
  set(${out} "[${text}]" PARENT_SCOPE)
endfunction()

# The project target a link item names, through its alias; empty for anything else.
function(_tolvex_project_target item project out)
  set(${out} "" PARENT_SCOPE)
  if(TARGET "${item}")
    get_target_property(real "${item}" ALIASED_TARGET)
    if(NOT real)
      set(real "${item}")
    endif()
    if(real IN_LIST project)
      set(${out} ${real} PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Items of a link property: project targets only, aliases resolved. <usage> gets what passes usage
# requirements (include paths) on, <link_only> what is only linked ($<LINK_ONLY:...>, a static
# library's private links, and whatever a conditional expression names), so no link hides from the
# check.
function(_tolvex_link_items target property project usage link_only)
  get_target_property(items ${target} ${property})
  set(used "")
  set(only "")
  if(items)
    foreach(item IN LISTS items)
      if(item MATCHES "^::@")
        continue()  # the marker of a link added from another directory
      endif()
      set(bucket used)
      if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(item "${CMAKE_MATCH_1}")
        set(bucket only)
      endif()
      if(item MATCHES "^\\$<BUILD_INTERFACE:(.+)>$")
        set(item "${CMAKE_MATCH_1}")
      endif()
      if(item MATCHES "\\$<")
        # Any other expression (a toolkit's object files under a condition): every project target
        # it names counts as linked, without usage requirements.
        string(REGEX MATCHALL "[A-Za-z0-9_.+:-]+" words "${item}")
        foreach(word IN LISTS words)
          _tolvex_project_target("${word}" "${project}" real)
          list(APPEND only ${real})
        endforeach()
        continue()
      endif()
      _tolvex_project_target("${item}" "${project}" real)
      list(APPEND ${bucket} ${real})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES used)
  list(REMOVE_DUPLICATES only)
  set(${usage} ${used} PARENT_SCOPE)
  set(${link_only} ${only} PARENT_SCOPE)
endfunction()

function(_tolvex_write_link_graph)
  _tolvex_targets_below(${PROJECT_SOURCE_DIR} all)
  set(project "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    if(NOT type STREQUAL "UTILITY" AND NOT relative MATCHES "^\\.\\./")
      list(APPEND project ${target})
    endif()
  endforeach()
  set(entries "")
  set(separator "")
  foreach(target IN LISTS project)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(root ${target} TOLVEX_INCLUDE_ROOT)
    if(NOT root AND NOT dir STREQUAL PROJECT_SOURCE_DIR)
      # A program or test made by add_executable() sees its own folder.
      tolvex_folder_include_root(root ${dir})
      target_include_directories(${target} PRIVATE $<BUILD_INTERFACE:${root}>)
    endif()
    get_target_property(test_side ${target} TOLVEX_TEST_SIDE)
    set(sources "")
    set(include_dirs "[]")
    set(options "[]")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(listed ${target} SOURCES)
      foreach(source IN LISTS listed)
        if(NOT source MATCHES "\\$<")
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
          list(APPEND sources ${source})
        endif()
      endforeach()
      _tolvex_link_items(${target} LINK_LIBRARIES "${project}" links conditional)
      list(APPEND links ${conditional})
      # What the compiler is given, transitive usage requirements included (filled in at generate
      # time).
      set(include_dirs "[\"$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,\"$<COMMA> \">\"]")
      # Its compile options too: an -I among them is an include path as well.
      set(options "[\"$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,\"$<COMMA> \">\"]")
    else()
      set(links "")
    endif()
    _tolvex_link_items(${target} INTERFACE_LINK_LIBRARIES "${project}" usage link_only)
    get_target_property(never_named ${target} TOLVEX_NEVER_LINKS)
    if(NOT never_named)
      set(never_named "")
    endif()
    set(never "")
    foreach(item IN LISTS never_named)
      _tolvex_project_target("${item}" "${project}" real)
      if(NOT real)
        message(FATAL_ERROR "${target}: NEVER names ${item}, which is no target of the project")
      endif()
      list(APPEND never ${real})
    endforeach()
    _tolvex_json_list(never_json ${never})
    _tolvex_json_list(sources_json ${sources})
    _tolvex_json_list(links_json ${links})
    _tolvex_json_list(usage_json ${usage})
    _tolvex_json_list(link_only_json ${link_only})
    if(test_side)
      set(test_side true)
    else()
      set(test_side false)
    endif()
    string(APPEND entries "${separator}\n    \"${target}\": {\"type\": \"${type}\", \"source_dir\": \"${dir}\", "
           "\"binary_dir\": \"${binary_dir}\", \"test_side\": ${test_side},\n      \"sources\": ${sources_json},\n"
           "      \"links\": ${links_json}, \"interface_links\": ${usage_json}, \"interface_link_only\": ${link_only_json},\n"
           "      \"never_links\": ${never_json},\n"
           "      \"include_dirs\": ${include_dirs}, \"compile_options\": ${options}}")
    set(separator ",")
  endforeach()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  _tolvex_json_list(flags_json ${flags})
  file(GENERATE OUTPUT ${TOLVEX_LINK_GRAPH} CONTENT
       "{\"source_root\": \"${PROJECT_SOURCE_DIR}\", \"binary_root\": \"${PROJECT_BINARY_DIR}\",
  \"compile_flags\": ${flags_json},\n  \"targets\": {${entries}\n  }\n}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tolvex_write_link_graph)
