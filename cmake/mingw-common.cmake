# The part of the MinGW-w64 cross build both widths share; the toolchain file of each width sets
# CMAKE_SYSTEM_PROCESSOR, TOLVEX_MINGW_TRIPLE and TOLVEX_WINE_LOADER, then includes this.
# The posix threads variant gives the full C++ thread library; libgcc, libstdc++ and winpthread are
# linked statically so the .exe runs with nothing beside it. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOLVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVEX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine wrapper picks the loader by its own architecture; name the loader of this width.
if(EXISTS /usr/lib/wine/${TOLVEX_WINE_LOADER})
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/${TOLVEX_WINE_LOADER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVEX_WINE_LOADER})
endif()
