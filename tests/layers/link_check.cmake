# The layering of the libraries, read from their symbols: no library of the
# engine refers to a symbol that only libraries of higher layers (or of the
# other folder of its rank) define, so that each library links with the
# libraries below it alone, whatever the linker. The include check reads the
# same stack from the sources.
#
# Run with -DLIBRARY_DIR=<folder of the libzorv_*.a> -DNM=<nm>; prints the
# number of upward references and fails with each one. -DLIBRARIES=<names>
# checks only those libraries (the check's own test).

cmake_minimum_required(VERSION 3.25)

# Rank of each library, lowest first. The actor tables (actordef) and the
# play routines they name (play) are one layer: they refer to each other.
set(ranks platform:0 scriptvm:0 base:1 resources:2 actordef:3 play:3 sound:4 game:5 scripting:6 rshared:7
  renderer:8 opengl:8)
set(one_layer actordef play)

set(libs)
foreach(r ${ranks})
  string(REPLACE ":" ";" r "${r}")
  list(GET r 0 lib)
  list(GET r 1 rank_${lib})
  if(NOT DEFINED LIBRARIES OR lib IN_LIST LIBRARIES)
    list(APPEND libs ${lib})
  endif()
endforeach()

function(symbols_of lib kind result)
  set(file ${LIBRARY_DIR}/libzorv_${lib}.a)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "link check: ${file} is missing (build the libraries first)")
  endif()
  execute_process(COMMAND ${NM} -g ${kind} --no-demangle --format=just-symbols ${file}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "link check: ${NM} failed on ${file}: ${err}")
  endif()
  # Lines naming the members of the archive end with a colon.
  string(REGEX REPLACE "[^\n]*:\n" "" out "${out}")
  string(REPLACE "\n" ";" out "${out}")
  list(REMOVE_DUPLICATES out)
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

# The libraries that define each symbol.
foreach(lib ${libs})
  symbols_of(${lib} --defined-only syms)
  foreach(s ${syms})
    list(APPEND "def_${s}" ${lib})
  endforeach()
endforeach()

set(offences)
foreach(lib ${libs})
  symbols_of(${lib} --undefined-only syms)
  foreach(s ${syms})
    if(NOT DEFINED "def_${s}")
      continue()  # outside the engine
    endif()
    set(ok FALSE)
    foreach(d ${def_${s}})
      if(d STREQUAL lib OR rank_${d} LESS rank_${lib})
        set(ok TRUE)
        break()
      endif()
      list(FIND one_layer ${lib} a)
      list(FIND one_layer ${d} b)
      if(NOT a EQUAL -1 AND NOT b EQUAL -1)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      list(JOIN def_${s} "," where)
      list(APPEND offences "${lib} -> ${where}: ${s}")
    endif()
  endforeach()
endforeach()

list(LENGTH offences count)
message(STATUS "link check: ${count} upward references")
if(offences)
  list(JOIN offences "\n" text)
  message(FATAL_ERROR "References across the layers:\n${text}")
endif()
message(STATUS "link check: the layers hold")
