# Runs formhost with the arguments of one case (ARGS, "|" between them; INPUT
# a file for standard input) and checks its exit status and that what it
# printed (standard output and error together) matches PATTERN.
string(REPLACE "|" ";" arguments "${ARGS}")
if(INPUT)
  execute_process(COMMAND ${FORMHOST} ${arguments} INPUT_FILE ${INPUT}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
else()
  execute_process(COMMAND ${FORMHOST} ${arguments}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${PATTERN}")
  message(FATAL_ERROR "the output does not match ${PATTERN}:\n${out}${err}")
endif()
