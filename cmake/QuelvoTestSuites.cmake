# Read by ctest (script mode), not at configure time: lists a test program's gtest suites and
# registers each suite as one ctest test that runs the suite's cases in one process.
#
# quelvo_write_test_suites(<program> <name> <out> <working dir> <properties...>)
# writes <out>, a file of add_test/set_tests_properties calls, one test "<name>:<Suite>" a suite.
function(quelvo_write_test_suites program name out workdir)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
  endif()
  # Only suite lines matter; a case line's parameter text may hold list separators or brackets.
  string(REGEX REPLACE "[][;]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(props ${ARGN})
  set(script "")
  set(suite "")
  set(cases 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  [^ ]")
      math(EXPR cases "${cases} + 1")
    elseif(line MATCHES "^([^ ]+)\\.( *#.*)?$")
      set(next "${CMAKE_MATCH_1}")
      _quelvo_suite_test()
      set(suite "${next}")
      set(cases 0)
    endif()
  endforeach()
  _quelvo_suite_test()
  file(WRITE "${out}" "${script}")
endfunction()

# Appends the current suite's test to script. Its time limit grows with its cases (each had
# two minutes as a test of its own), up to ten minutes for the whole suite.
macro(_quelvo_suite_test)
  if(NOT suite STREQUAL "" AND cases GREATER 0 AND NOT suite MATCHES "^DISABLED_")
    math(EXPR _limit "${cases} * 120")
    if(_limit GREATER 600)
      set(_limit 600)
    endif()
    set(_test "[==[${name}:${suite}]==]")
    string(APPEND script
           "add_test(${_test} [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties(${_test} PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] "
           "TIMEOUT ${_limit} ENVIRONMENT QUELVO_TEST_MODE=1 ${props})\n")
  endif()
endmacro()
