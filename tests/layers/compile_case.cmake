# Builds tests/layers/data_alone for one case: the data layer's headers alone
# (INCLUDE empty) must compile; with INCLUDE, a Qt header or a header of a
# layer above that needs Qt, the compile must fail on the missing Qt header.
#   cmake -DSOURCE_ROOT=<src> -DWORK_DIR=<folder> -DCXX=<compiler> -DGENERATOR=<generator>
#         [-DINCLUDE=<include>] -DMISSING=<header> -P compile_case.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/data_alone -B ${WORK_DIR} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX} -DZARVO_SOURCE_ROOT=${SOURCE_ROOT} "-DZARVO_ALSO_INCLUDE=${INCLUDE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the small project did not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT INCLUDE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the data layer's headers do not compile without Qt:\n${output}")
    endif()
    return()
endif()
string(FIND "${output}" "${MISSING}" named)
if(result EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "including ${INCLUDE} in the data layer should fail on ${MISSING}, but:\n${output}")
endif()
