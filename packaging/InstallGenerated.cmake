# Runs at install time (included by the install rules of Packaging.cmake):
# writes the files that name installed paths for the prefix being installed
# to, compresses the man pages and the changelog as Debian expects, and
# installs them. KESTRUN_GENERATED holds "template|destination|name|gzip-or-plain"
# entries, destinations relative to the prefix.
foreach(var KESTRUN_SOURCE_DIR KESTRUN_STAGE_DIR KESTRUN_BINDIR KESTRUN_DOCDIR KESTRUN_GENERATED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InstallGenerated.cmake: ${var} is not set")
  endif()
endforeach()

function(kestrun_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
kestrun_full_path(KESTRUN_BINDIR_FULL "${KESTRUN_BINDIR}")
kestrun_full_path(KESTRUN_DOCDIR_FULL "${KESTRUN_DOCDIR}")

find_program(KESTRUN_GZIP gzip)
foreach(entry IN LISTS KESTRUN_GENERATED)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 template)
  list(GET fields 1 destination)
  list(GET fields 2 name)
  list(GET fields 3 compress)
  set(staged "${KESTRUN_STAGE_DIR}/${name}")
  configure_file("${KESTRUN_SOURCE_DIR}/${template}" "${staged}" @ONLY)
  if(compress STREQUAL "gzip")
    if(NOT KESTRUN_GZIP)
      message(FATAL_ERROR "gzip is needed to install ${name}")
    endif()
    # -n leaves the name and time out of the header: the same input gives
    # the same bytes.
    execute_process(COMMAND "${KESTRUN_GZIP}" -9 -n -f "${staged}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${staged} failed")
    endif()
    set(staged "${staged}.gz")
  endif()
  kestrun_full_path(destination_full "${destination}")
  file(INSTALL DESTINATION "${destination_full}" TYPE FILE FILES "${staged}")
endforeach()
