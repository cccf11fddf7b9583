# How this project declares its libraries and tests.
#
# tolvex_library(<name> [SOURCES <file>...] [PUBLIC <target>...] [PRIVATE <target>...])
#   Library tolvex_<name> with the alias tolvex::<name>. Headers are included by their path from
#   the source root ("report/report.h"); the library carries that include path itself, so a target
#   sees a folder's headers only through what it links. Without SOURCES it is a header-only
#   (INTERFACE) library. tools/check_layers.py checks that no source includes across the layer order.
function(tolvex_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(target tolvex_${name})
  if(L_SOURCES)
    add_library(${target} ${L_SOURCES})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE} tolvex::warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} INTERFACE ${L_PUBLIC})
  endif()
  add_library(tolvex::${name} ALIAS ${target})
endfunction()

# tolvex_add_test(<name> SOURCES <file>... LIBS <target>... [LABELS <label>...])
#   A test program beside the code it tests, on GoogleTest.
function(tolvex_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TOLVEX_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tolvex::warnings)
  if(CMAKE_CROSSCOMPILING)
    # Cross-built tests run under the emulator (Wine) one binary at a time.
    add_test(NAME ${name} COMMAND ${name})
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# tolvex_windows_program(<target> <test-prefix>)
#   A Windows program as it ships: a release build is stripped after linking, its debug sections
#   kept beside it in <file>.debug (which the .exe names for a debugger), with both sizes in the
#   build log. Tests <test-prefix>_is_self_contained (the import table names system DLLs only, no
#   MinGW runtime) and, for a stripped build, <test-prefix>_is_stripped check the file.
function(tolvex_windows_program target prefix)
  set(scripts ${PROJECT_SOURCE_DIR}/frontends/win32)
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
