# Run by CPack on the staged files of a Windows zip, before it packs them: the install rules put
# the programs in bin/, but a Windows user unpacks the archive and starts them from its top
# folder, beside README.txt and LICENSE.txt.
set(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB programs "${top}/bin/*")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  file(RENAME "${program}" "${top}/${name}")
endforeach()
file(GLOB left "${top}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${top}/bin")
endif()
