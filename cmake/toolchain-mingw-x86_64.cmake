# Cross build for 64-bit Windows (x86_64) with Debian's MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOLVEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(TOLVEX_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
