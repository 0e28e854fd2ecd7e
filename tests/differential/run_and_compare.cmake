# Runs the scenario program (under RUNNER when given), writes its output to
# OUTPUT with line ends made plain, and fails unless the program succeeded
# and the output equals EXPECTED; a failure shows both.
#   cmake [-DRUNNER=wine] -DPROGRAM=... -DEXPECTED=... -DOUTPUT=... -P run_and_compare.cmake
foreach(var PROGRAM EXPECTED OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_and_compare.cmake needs -D${var}=...")
  endif()
endforeach()

set(command ${PROGRAM})
if(RUNNER)
  set(command ${RUNNER} ${PROGRAM})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
  ERROR_VARIABLE err TIMEOUT 90)
string(REPLACE "\r\n" "\n" out "${out}")
file(WRITE ${OUTPUT} "${out}")
file(READ ${EXPECTED} expected)
string(REPLACE "\r\n" "\n" expected "${expected}")

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the scenario ended with ${status}\n--- output\n${out}--- errors\n${err}")
endif()
if(NOT out STREQUAL expected)
  execute_process(COMMAND diff -u ${EXPECTED} ${OUTPUT} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "the output (${OUTPUT}) differs from ${EXPECTED}:\n${difference}")
endif()
message(STATUS "the output equals ${EXPECTED}")
