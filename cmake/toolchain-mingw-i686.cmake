# Cross build for 32-bit Windows (i686) with Debian's MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLVEX_MINGW_TRIPLE i686-w64-mingw32)
set(TOLVEX_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
