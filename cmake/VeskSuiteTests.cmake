# Read by CTest (through a TEST_INCLUDE_FILES script written by vesk_add_test_folder) each time it starts: lists
# the tests of one GoogleTest executable and registers one CTest test per test suite.
#
# A suite is the unit of parallelism because most of a short test's cost is starting its process (loading the
# executable and its libraries under the sanitizers); one process per suite keeps that cost near the number of
# suites, while CTest still spreads the suites over every core and names the suite that failed.
#
# Expects VESK_TEST_EXECUTABLE, VESK_TEST_PREFIX, VESK_TEST_LABELS and VESK_TEST_THREAD_SUITES (suites that also
# get the label "threads").
if(NOT EXISTS "${VESK_TEST_EXECUTABLE}")
  # Not built (yet): a test that fails with a clear name, rather than none at all.
  add_test("${VESK_TEST_PREFIX}.NOT_BUILT" "${VESK_TEST_EXECUTABLE}")
  return()
endif()

execute_process(COMMAND "${VESK_TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listingErrors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  add_test("${VESK_TEST_PREFIX}.LIST_FAILED" "${VESK_TEST_EXECUTABLE}" --gtest_list_tests)
  message(WARNING "${VESK_TEST_EXECUTABLE} --gtest_list_tests failed (${listed}): ${listingErrors}")
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot, before an optional "  # TypeParam = ..." comment;
  # test names are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

foreach(suite IN LISTS suites)
  set(name "${VESK_TEST_PREFIX}.${suite}")
  set(labels "${VESK_TEST_LABELS}")
  # list(FIND), not IN_LIST: CTest reads this file with the old policies.
  list(FIND VESK_TEST_THREAD_SUITES "${suite}" threaded)
  if(threaded GREATER -1)
    list(APPEND labels threads)
  endif()
  add_test("${name}" "${VESK_TEST_EXECUTABLE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${name}" PROPERTIES LABELS "${labels}" SKIP_RETURN_CODE 77)
endforeach()

# A suite named for the thread checks that does not exist (renamed, say) would quietly drop out of them.
foreach(suite IN LISTS VESK_TEST_THREAD_SUITES)
  list(FIND suites "${suite}" listed)
  if(listed EQUAL -1)
    set(name "${VESK_TEST_PREFIX}.${suite}.NO_SUCH_SUITE")
    add_test("${name}" sh -c "echo 'THREAD_SUITES names ${suite}, which ${VESK_TEST_PREFIX} does not have' >&2; exit 1")
    set_tests_properties("${name}" PROPERTIES LABELS "${VESK_TEST_LABELS};threads")
  endif()
endforeach()
