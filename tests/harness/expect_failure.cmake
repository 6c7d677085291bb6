# Runs PROGRAM (through EMULATOR, a ;-list, when given) and succeeds only when
# it fails: a non-zero exit code or death by a signal. A crash reported as
# success would otherwise pass unnoticed.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                TIMEOUT 60)
if(result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} crashed on purpose but was reported as a success:\n${output}")
endif()
message(STATUS "${PROGRAM} failed as expected (${result})")
