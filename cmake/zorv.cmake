# Helpers shared by the folders of the source tree.

# The test programs, their support library and the fuzz drivers compile their
# sources a few at a time in one translation unit (a unity build): most of a
# test file's compile time is GoogleTest's and the engine's headers. Every
# tree builds the same way, so that ccache serves one tree's objects to the
# other. A file's own helpers therefore need names of their own (or a named
# namespace); a file that cannot join sets SKIP_UNITY_BUILD_INCLUSION.
option(ZORV_UNITY "Compile the test and fuzz programs as unity builds" ON)
set(ZORV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity translation unit")
function(zorv_unity target)
  if(ZORV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZORV_UNITY_BATCH_SIZE})
    # A fixture in a file's anonymous namespace is no header's type, though
    # the compiler takes every included file but the first for a header.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# zorv_add_subsystem(<target> <folder> [LIBS <libs>...])
# One static library from every .cpp below src/<folder>, except the program
# entry files (zorv3d_main.cpp, glzorv3d_main.cpp), which only their program
# compiles. Modules such as d_main.cpp belong to the library.
# EXCLUDE names files (below src/) that another library compiles.
function(zorv_add_subsystem target folder)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/[A-Za-z0-9]*zorv3d_main\\.cpp$")
  foreach(f ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${f})
  endforeach()
  if(NOT sources)
    # A subsystem whose code has not arrived yet still gives a library, so
    # that programs and tests can link the whole set from the start.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int ${target}_empty; }\n")
    set(sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC zorv_options ${ARG_LIBS})
endfunction()

# zorv_register_suites(<program> <prefix> <properties>)
# Registers a test program with CTest one test suite at a time (an entry
# <prefix><Suite> runs every case of the suite in one process): the program
# lists its cases after each link (zorv_gtest_suites.cmake). <properties> is
# the text of set_tests_properties' arguments for every entry.
function(zorv_register_suites program prefix properties)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(props_file ${dir}/${program}_suite_properties.txt)
  file(WRITE ${props_file} "${properties}")
  set(tests_file ${dir}/${program}_suites.cmake)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${program}>
      -D TEST_PREFIX=${prefix} -D TEST_WORKING_DIR=${dir} -D TEST_PROPERTIES_FILE=${props_file}
      -D TEST_FILE=${tests_file} -D DISCOVERY_TIMEOUT=120
      -P ${CMAKE_SOURCE_DIR}/cmake/zorv_gtest_suites.cmake
    VERBATIM)
  set(include_file ${dir}/${program}_suites_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zorv_add_gtest(<name> <folder> [LIBS <libs>...] [LABELS <labels>...])
# One test program from every *_test.cpp below tests/<folder>, registered
# with CTest one test suite at a time (<folder>.<Suite>), or one case at a
# time (<Suite>.<Case>) with EACH_CASE, for programs whose every case takes
# seconds (the end-to-end runs). Tests of threaded code go in a "tsan"
# subfolder: they become a program of their own, <name>_tsan, labelled
# "tsan", which test.sh also runs under ThreadSanitizer.
function(zorv_add_gtest name folder)
  cmake_parse_arguments(ARG "EACH_CASE" "" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "/tsan/")
  file(GLOB_RECURSE tsan_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/tsan/*_test.cpp)
  if(tsan_sources)
    add_executable(${name}_tsan ${tsan_sources})
    zorv_unity(${name}_tsan)
    target_link_libraries(${name}_tsan PRIVATE zorv_testsupport ${ARG_LIBS}
      GTest::gtest GTest::gmock GTest::gtest_main)
    zorv_register_suites(${name}_tsan ${folder}.tsan.
      "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] LABELS tsan")
    zorv_add_whole_run(${name}_tsan ${folder}.tsan "")
    set_property(GLOBAL APPEND PROPERTY ZORV_TSAN_TESTS ${name}_tsan)
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  zorv_unity(${name})
  target_link_libraries(${name} PRIVATE zorv_testsupport ${ARG_LIBS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_EACH_CASE)
    if(ARG_ENVIRONMENT)
      gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${folder};${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
    else()
      gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${folder};${ARG_LABELS}")
    endif()
  else()
    set(properties "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] LABELS [==[${folder};${ARG_LABELS}]==]")
    if(ARG_ENVIRONMENT)
      string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    zorv_register_suites(${name} ${folder}. "${properties}")
    zorv_add_whole_run(${name} ${folder} "${ARG_ENVIRONMENT}")
  endif()
endfunction()

# zorv_add_whole_run(<program> <prefix> <environment>)
# The whole program once more in one process, its cases in a shuffled order
# (CTest test <prefix>.whole, label "whole"): a case that passes only after
# or before another, or in a process of its own, fails here. The seed comes
# from GTEST_RANDOM_SEED, else from the clock; the program prints it
# ("Randomizing tests' orders with a seed of ..."), and the same seed with
# --gtest_random_seed gives the same order again.
function(zorv_add_whole_run program prefix environment)
  add_test(NAME ${prefix}.whole COMMAND ${program} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${prefix}.whole PROPERTIES LABELS whole)
  if(environment)
    set_tests_properties(${prefix}.whole PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()
