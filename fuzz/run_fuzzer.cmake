# Runs one fuzzer as a test: cmake -DFUZZER=... -DSECONDS=... -DCORPUS=...
# -DSEEDS=... -DLOG=... -P run_fuzzer.cmake. The fuzzer's progress goes to
# LOG, which would bury a finding; on a finding the test fails with the log's
# end (the report), otherwise it says how much it ran.
file(MAKE_DIRECTORY "${CORPUS}")
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -print_final_stats=1 -timeout=10 "${CORPUS}" "${SEEDS}"
    OUTPUT_FILE "${LOG}"
    ERROR_FILE "${LOG}"
    RESULT_VARIABLE result)
file(STRINGS "${LOG}" lines)
if(NOT result EQUAL 0)
    list(LENGTH lines count)
    math(EXPR first "${count} - 60")
    if(first LESS 0)
        set(first 0)
    endif()
    list(SUBLIST lines ${first} 60 report)
    list(JOIN report "\n" report)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the end of ${LOG}:\n${report}")
endif()
foreach(line IN LISTS lines)
    if(line MATCHES "^stat::number_of_executed_units|^Done")
        message(STATUS "${line}")
    endif()
endforeach()
