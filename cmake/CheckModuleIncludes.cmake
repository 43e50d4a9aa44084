# cmake -DROOT=<source dir> -DMODULES=<module list> -P CheckModuleIncludes.cmake
#
# Fails when a module includes a header of a module it does not declare among
# its dependencies, includes a header that belongs to no module, or
# declares a module whose headers it never includes. Header-only modules
# build whatever they declare, so only this check keeps the declared
# dependencies true to the code.
#
# The module list (kestrun_write_module_list) holds one "name|folder|deps"
# line per module, deps separated by commas.

cmake_minimum_required(VERSION 3.25)

file(STRINGS "${MODULES}" lines)
set(names "")
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 name)
  list(GET parts 1 dir)
  list(LENGTH parts n)
  set(deps "")
  if(n GREATER 2)
    list(GET parts 2 deps)
    string(REPLACE "," ";" deps "${deps}")
  endif()
  list(APPEND names ${name})
  set(dir_${name} "${dir}")
  set(module_of_${dir} ${name})
  set(declared_${name} "")
  foreach(dep IN LISTS deps)
    if(dep MATCHES "^kestrun_(.+)$")
      list(APPEND declared_${name} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()

set(faults "")
foreach(name IN LISTS names)
  file(GLOB files "${ROOT}/${dir_${name}}/*.h" "${ROOT}/${dir_${name}}/*.cpp")
  set(used "")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" includes REGEX "^#include \"[^\"]+\"")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${inc}")
      get_filename_component(header_dir "${header}" DIRECTORY)
      file(RELATIVE_PATH shown "${ROOT}" "${f}")
      if(NOT DEFINED module_of_${header_dir})
        list(APPEND faults "${shown} includes ${header}, which belongs to no module")
        continue()
      endif()
      set(other ${module_of_${header_dir}})
      if(other STREQUAL name)
        continue()
      endif()
      list(APPEND used ${other})
      if(NOT other IN_LIST declared_${name})
        list(APPEND faults
             "${shown} includes ${header}, but ${name} does not declare kestrun_${other}")
      endif()
    endforeach()
  endforeach()
  foreach(dep IN LISTS declared_${name})
    if(NOT dep IN_LIST used)
      list(APPEND faults "${name} declares kestrun_${dep} but includes none of its headers")
    endif()
  endforeach()
endforeach()

if(faults)
  list(REMOVE_DUPLICATES faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "Module dependencies do not match the includes:\n  ${text}")
endif()
list(LENGTH names count)
message(STATUS "${count} modules declare what they include")
