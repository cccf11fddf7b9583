# Install-time paths: files that name where the programs are installed are written when they are
# installed, when the prefix is final (cmake --install --prefix, or the package's /usr), not when
# the build was configured. Used from install(CODE) as
#   include(.../InstalledPaths.cmake)
#   tolvex_installed_path(VAR "bin")      # VAR = <prefix>/bin, or "bin" itself when absolute
function(tolvex_installed_path var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
