# Runs formhost on a script that must fail: checks its exit status, that its
# output names the line and what was expected, and for script errors that
# nothing of the script ran (no transcript at all).
execute_process(COMMAND ${FORMHOST} ${SCRIPT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${PATTERN}")
  message(FATAL_ERROR "the output does not match ${PATTERN}:\n${out}${err}")
endif()
if(NOTHING_RUN AND NOT out STREQUAL "")
  message(FATAL_ERROR "a script with an error must not run, but printed:\n${out}")
endif()
