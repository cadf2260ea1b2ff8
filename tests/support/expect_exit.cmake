# Runs PROGRAM (through EMULATOR when given) with ARGS (a ;-list) and fails
# unless it ends with exit status EXPECTED and its standard output and error
# match OUTPUT (a regular expression). For exit statuses ctest cannot tell apart.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status STREQUAL EXPECTED)
    message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED}")
endif()
if(OUTPUT AND NOT "${out}${err}" MATCHES "${OUTPUT}")
    message(FATAL_ERROR "the output does not match ${OUTPUT}")
endif()
