# The link check on two small libraries of its own (linkfixture): a base
# library that calls a routine of a game library, which calls the base
# library back. It must fail on the one upward reference and pass the
# downward one.
# Run with -DCHECK=<link_check.cmake> -DSOURCES=<linkfixture folder>
# -DWORK=<folder for the libraries> -DCXX=<compiler> -DAR=<ar> -DNM=<nm>: the
# two libraries are compiled and archived into WORK first.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(lib base game)
  execute_process(COMMAND ${CXX} -c ${SOURCES}/${lib}.cpp -o ${WORK}/${lib}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fixture's ${lib}.cpp did not compile:\n${out}${err}")
  endif()
  execute_process(COMMAND ${AR} rcs ${WORK}/libzorv_${lib}.a ${WORK}/${lib}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the fixture's library ${lib} was not made:\n${out}${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY_DIR=${WORK} -DNM=${NM} "-DLIBRARIES=base;game" -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the link check passed libraries with an upward reference:\n${text}")
endif()
foreach(expected "base -> game: _Z8G_Upwardv" "1 upward references")
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the link check did not report '${expected}':\n${text}")
  endif()
endforeach()
string(FIND "${text}" "_Z6B_Downv" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the link check reported the downward reference:\n${text}")
endif()
