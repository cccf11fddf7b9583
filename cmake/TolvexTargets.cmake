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
