# nlohmann-json, header-only, from Debian's package nlohmann-json3-dev. A cross build finds no
# package configuration for its target, so it gets an imported target over a folder that holds
# Debian's nlohmann headers and nothing else: the whole /usr/include would put the build machine's
# C library in front of the target's.
if(TARGET nlohmann_json::nlohmann_json)
  return()
endif()
find_package(nlohmann_json 3 CONFIG QUIET)
if(nlohmann_json_FOUND)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
endif()
find_path(TOLVEX_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TOLVEX_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann-json not found: install nlohmann-json3-dev")
endif()
set(only ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${only})
file(CREATE_LINK ${TOLVEX_NLOHMANN_JSON_DIR}/nlohmann ${only}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${only})
