# CTest entries of a GoogleTest program, one per test suite: each entry runs
# its suite's tests in one process (--gtest_filter), which spares a start and
# an exit of the program per test (under the sanitizers about a second each).
#
#   casino_suite_tests(<target> [PER_ENTRY <n>] [TIMEOUT <seconds>]
#                      [PROPERTIES <name> <value>...])
#
# A suite of more than PER_ENTRY tests (default CASINO_TEST_PER_ENTRY, 8) is
# split into entries
# "<suite>#1", "<suite>#2"... of at most that many; with PER_ENTRY 1 every
# test is an entry of its own, named "<suite>.<test>". TIMEOUT (default 300)
# holds for each entry. The tests are listed after each link of the program.
#
# CASINO_TEST_SKIP, a GoogleTest filter of tests (e.g. "*DeathTest.*:Foo.Bar"),
# leaves those tests out of every entry of the tree.
set(CASINO_TEST_SKIP "" CACHE STRING "GoogleTest filter of the tests that no CTest entry runs")
# 1 gives every test a process of its own, as a tree needs where a test
# forks and its child starts threads: under ThreadSanitizer that child dies
# when the threads of earlier tests of the same process are still about.
set(CASINO_TEST_PER_ENTRY 8 CACHE STRING "Tests of a suite that one CTest entry runs in one process, at most")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(_casino_suite_tests_script "${CMAKE_CURRENT_LIST_FILE}")

  function(casino_suite_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 _arg "" "PER_ENTRY;TIMEOUT" "PROPERTIES")
    if(NOT _arg_PER_ENTRY)
      set(_arg_PER_ENTRY ${CASINO_TEST_PER_ENTRY})
    endif()
    if(NOT _arg_TIMEOUT)
      set(_arg_TIMEOUT 300)
    endif()
    set(_dir "${CMAKE_CURRENT_BINARY_DIR}")
    set(_settings "${_dir}/${target}_suites_settings.cmake")
    set(_tests "${_dir}/${target}_suites.cmake")
    set(_properties)
    foreach(_p IN LISTS _arg_PROPERTIES)
      string(APPEND _properties " [==[${_p}]==]")
    endforeach()
    file(GENERATE OUTPUT "${_settings}" CONTENT
"set(PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(OUTPUT [==[${_tests}]==])
set(WORKING_DIRECTORY [==[${_dir}]==])
set(SKIP [==[${CASINO_TEST_SKIP}]==])
set(PER_ENTRY ${_arg_PER_ENTRY})
set(TIMEOUT ${_arg_TIMEOUT})
set(PROPERTIES ${_properties})
")
    # A change of the entries' options (the skipped tests, their number per
    # entry, the time limit, the properties) links the program again, which
    # lists the entries anew.
    set(_options "${_dir}/${target}_suites_options.txt")
    file(CONFIGURE OUTPUT "${_options}" CONTENT "${CASINO_TEST_SKIP}|${_arg_PER_ENTRY}|${_arg_TIMEOUT}|${_properties}\n"
         @ONLY)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_options}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "SETTINGS=${_settings}" -P "${_casino_suite_tests_script}"
      VERBATIM)
    # Until the first link, an entry that says the tests are not listed.
    file(WRITE "${_dir}/${target}_suites_include.cmake"
"if(EXISTS [==[${_tests}]==])
  include([==[${_tests}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_dir}/${target}_suites_include.cmake")
  endfunction()
  return()
endif()

# Script mode, after a link: lists the tests and writes the entries.
include("${SETTINGS}")
set(_filter "")
if(SKIP)
  set(_filter "--gtest_filter=-${SKIP}")
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests ${_filter}
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _status
                TIMEOUT 60)
if(NOT _status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_status}):\n${_listing}\n${_errors}")
endif()

# The listing: "Suite." lines, each followed by its "  Test" lines; a
# comment after "#" gives a parameter.
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites)
set(_suite)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE " *#.*$" "" _line "${_line}")
  if(_line MATCHES "^([^ ]+)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_tests_${_suite})
  elseif(_line MATCHES "^  +([^ ]+)$" AND _suite)
    list(APPEND _tests_${_suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(_out "")
macro(_entry name filter)
  string(APPEND _out "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
                     "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
                     " TIMEOUT ${TIMEOUT}")
  foreach(_p IN LISTS PROPERTIES)
    string(APPEND _out " [==[${_p}]==]")
  endforeach()
  string(APPEND _out ")\n")
endmacro()

foreach(_suite IN LISTS _suites)
  list(LENGTH _tests_${_suite} _count)
  if(_count EQUAL 0)
    continue()
  endif()
  if(PER_ENTRY EQUAL 1)
    foreach(_test IN LISTS _tests_${_suite})
      _entry("${_suite}.${_test}" "${_suite}.${_test}")
    endforeach()
  elseif(_count LESS_EQUAL PER_ENTRY)
    # The whole suite, less the tests left out.
    if(SKIP)
      _entry("${_suite}" "${_suite}.*-${SKIP}")
    else()
      _entry("${_suite}" "${_suite}.*")
    endif()
  else()
    # Entries of even size, each naming its tests.
    math(EXPR _shards "(${_count} + ${PER_ENTRY} - 1) / ${PER_ENTRY}")
    set(_index 0)
    foreach(_shard RANGE 1 ${_shards})
      math(EXPR _end "${_count} * ${_shard} / ${_shards}")
      set(_names)
      while(_index LESS _end)
        list(GET _tests_${_suite} ${_index} _test)
        list(APPEND _names "${_suite}.${_test}")
        math(EXPR _index "${_index} + 1")
      endwhile()
      string(REPLACE ";" ":" _names "${_names}")
      _entry("${_suite}#${_shard}" "${_names}")
    endforeach()
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${_out}")
