# Prints a file's size for the build log. cmake -DFILE=<file> -DWHEN=<label> -P file_size.cmake
file(SIZE ${FILE} bytes)
math(EXPR kib "(${bytes} + 512) / 1024")
message(STATUS "${FILE} ${WHEN}: ${bytes} bytes (${kib} KiB)")
