# Runs the GNU-convention control (PROGRAM) under wine (the test's environment
# holds the prefix) and passes only when it failed the way it must: its first
# by-value read of a record slot came back wrong, it stopped there with status
# 3, and nothing else failed before. Any other outcome (all passed, a crash,
# another failure) fails this test.
find_program(WINE wine REQUIRED)
execute_process(COMMAND ${WINE} ${PROGRAM}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")

set(problems)
if(NOT status EQUAL 3)
  list(APPEND problems "status ${status}, want 3 (stopped after a broken record)")
endif()
if(NOT output MATCHES "\nFAIL  CurrentPose by value into a guarded buffer, left, before any frame: ")
  list(APPEND problems "no failed by-value read of CurrentPose")
endif()
if(NOT output MATCHES "\nSTOP  a record slot broke the host's convention")
  list(APPEND problems "no stop after the broken record")
endif()
if(NOT output MATCHES ": [1-9][0-9]* passed, 1 failed in ")
  list(APPEND problems "other checks failed too, or none passed")
endif()
if(problems)
  message("${errors}")
  string(REPLACE ";" "; " problems "${problems}")
  message(FATAL_ERROR "the GNU-convention control did not fail as it must: ${problems}")
endif()
message("as expected: the GNU-convention control read a broken record and stopped")
