# Runs the layer check on the small tree of one case of cases.cmake:
#   cmake -DCASE=<name> -DCHECKER=<layers.cmake> -DWORK_DIR=<folder> -P check_case.cmake
# The case passes when the check refuses the tree with the expected report,
# or accepts a tree that breaks no rule.
cmake_minimum_required(VERSION 3.25)

function(zarvo_layer_case name)
    if(name STREQUAL CASE)
        cmake_parse_arguments(ARG "" "REFUSED" "FILES" ${ARGN})
        set(CASE_FILES "${ARG_FILES}" PARENT_SCOPE)
        set(CASE_REFUSED "${ARG_REFUSED}" PARENT_SCOPE)
        set(CASE_FOUND TRUE PARENT_SCOPE)
    endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)
if(NOT CASE_FOUND)
    message(FATAL_ERROR "no layer case named \"${CASE}\"")
endif()

set(root ${WORK_DIR}/${CASE})
file(REMOVE_RECURSE ${root})
list(LENGTH CASE_FILES count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 2)
    math(EXPR content_at "${at} + 1")
    list(GET CASE_FILES ${at} path)
    list(GET CASE_FILES ${content_at} content)
    file(WRITE ${root}/${path} "${content}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} -P ${CHECKER}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(CASE_REFUSED)
    string(FIND "${output}" "${CASE_REFUSED}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "the check should refuse with\n  ${CASE_REFUSED}\nbut ended with ${result}:\n${output}")
    endif()
    # Only the broken rule is reported, nothing the tree does rightly.
    string(REGEX MATCHALL "(\\) includes | belongs to no layer)" reports "${output}")
    list(LENGTH reports report_count)
    if(NOT report_count EQUAL 1)
        message(FATAL_ERROR "the check should report one broken rule, not ${report_count}:\n${output}")
    endif()
elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "the check should accept the tree but ended with ${result}:\n${output}")
endif()
