# Run after a test program links: lists its cases and writes one CTest entry
# per test suite, which runs every case of the suite in one process (the
# start of a sanitizer program and its leak check at exit cost more than
# most cases). A failing case is named in the entry's output.
# Input: TEST_EXECUTABLE, TEST_PREFIX, TEST_WORKING_DIR, TEST_PROPERTIES_FILE
# (the properties of every entry, written at configure time), TEST_FILE (the
# file to write) and DISCOVERY_TIMEOUT.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${TEST_FILE}")
  message(FATAL_ERROR "listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()
file(READ "${TEST_PROPERTIES_FILE}" properties)
# A parameter's printed value may hold a list separator.
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line is not indented and ends with a dot, maybe followed by a
  # comment with the type of a typed suite; a case's line is indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      string(APPEND script
        "add_test([==[${TEST_PREFIX}${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${TEST_PREFIX}${suite}]==] PROPERTIES ${properties})\n")
      math(EXPR count "${count} + 1")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${output}")
endif()
file(WRITE "${TEST_FILE}" "${script}")
