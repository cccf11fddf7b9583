# Run by CPack on the staged files of the Debian package, before it packs them. Debian wants the
# manual pages and the changelog compressed with gzip -9n: no name and no time stamp inside, so
# the same sources give the same package.
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share")

# CPack has stripped the programs of their symbols; the compiler's notes go too, as Debian's own
# package tools strip them.
find_program(STRIP strip REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/man/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  if(IS_SYMLINK "${page}")
    # A page that is another page's name (tolvex2-pkexec.1): the link follows its page to .gz.
    file(READ_SYMLINK "${page}" target)
    file(REMOVE "${page}")
    file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
  else()
    execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
set(changelog "${root}/doc/${CPACK_PACKAGE_NAME}/changelog.Debian")
configure_file("${CPACK_TOLVEX_CHANGELOG}" "${changelog}" COPYONLY)
execute_process(COMMAND ${GZIP} -9nf "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
