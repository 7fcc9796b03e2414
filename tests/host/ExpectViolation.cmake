# Runs one canary and passes only when the run fails with a RealtimeSanitizer report naming
# the expected kind of call and pointing into the bundle.
execute_process(COMMAND "${EXE}" "--gtest_filter=${FILTER}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the run succeeded although it broke the real-time rules")
endif()
if(NOT "${out}${err}" MATCHES "Real-time violation: intercepted call to real-time unsafe function `(${CALLS})`")
  message(FATAL_ERROR "the run failed (${rc}) without a real-time report on ${CALLS}")
endif()
if(NOT "${out}${err}" MATCHES "Orvane EQ\\.so|/framework/|/plugin/")
  message(FATAL_ERROR "the report does not point into the bundle")
endif()
message(STATUS "the run failed (${rc}) with a real-time report from inside the bundle")
