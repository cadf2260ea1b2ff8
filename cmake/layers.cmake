# Which layer may include which. Each source file under the source root
# belongs to one layer; a quoted #include may name a file of its own layer or
# of one it uses, never one above. The Qt-free layers include no Qt header.
#
# Used two ways: the configure includes it and calls zarvo_check_layers(); the
# build runs it as a script before the first library compiles
#   cmake -DSOURCE_ROOT=<folder> -P layers.cmake
# which fails, naming every upward include, when the rules are broken.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# The layers a file of each layer may include from, its own among them.
set(ZARVO_LAYER_USES_data data)
set(ZARVO_LAYER_USES_device data device)
set(ZARVO_LAYER_USES_chart_math data chart_math)
set(ZARVO_LAYER_USES_charts data device chart_math charts)
# The session report is written by the window and by the command line alike,
# so it stays free of Qt and of the device link.
set(ZARVO_LAYER_USES_report data report)
# The history of sessions: Qt's SQL module over the data layer, for the
# command line and the window alike.
set(ZARVO_LAYER_USES_history data device history)
set(ZARVO_LAYER_USES_window data device chart_math charts report history cli cli_history cli_device window)
# The command line: its offline part (no Qt) and the part that reaches the
# headset through the device link.
set(ZARVO_LAYER_USES_cli data report cli)
set(ZARVO_LAYER_USES_cli_history data device report history cli cli_history)
set(ZARVO_LAYER_USES_cli_device data device report history cli cli_history cli_device)
set(ZARVO_QT_FREE_LAYERS data chart_math report cli)

# The layer of `file`, a path relative to the source root.
function(zarvo_layer_of file out)
    if(file MATCHES "^Data/")
        set(layer data)
    elseif(file MATCHES "^Common/")
        set(layer device)
    elseif(file MATCHES "^Graph/(chart_layout|timeline_layout)\\.")
        set(layer chart_math)
    elseif(file MATCHES "^Graph/")
        set(layer charts)
    elseif(file MATCHES "^Report/")
        set(layer report)
    elseif(file MATCHES "^History/")
        set(layer history)
    elseif(file MATCHES "^Cli/History/")
        set(layer cli_history)
    elseif(file MATCHES "^Cli/Device/")
        set(layer cli_device)
    elseif(file MATCHES "^Cli/")
        set(layer cli)
    elseif(NOT file MATCHES "/" OR file MATCHES "^(Session|HistoryTab)/")
        set(layer window)
    else()
        set(layer "")
    endif()
    set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Sets `out` to one line per broken rule in the sources under `root`; empty
# when every include points down or sideways and every file lies in a folder
# of a known layer.
function(zarvo_check_layers root out)
    set(broken "")
    file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
    list(SORT sources)
    foreach(file IN LISTS sources)
        zarvo_layer_of("${file}" layer)
        if(NOT layer)
            list(APPEND broken "${file} lies in a folder that belongs to no layer")
            continue()
        endif()
        get_filename_component(folder "${file}" DIRECTORY)
        file(STRINGS "${root}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            if(line MATCHES "include[ \t]*\"([^\"]+)\"")
                set(target "${CMAKE_MATCH_1}")
                # A name with a folder is relative to the source root; a bare
                # one is a file beside the includer or at the root.
                if(target MATCHES "/")
                    set(target_file "${target}")
                elseif(folder AND EXISTS "${root}/${folder}/${target}")
                    set(target_file "${folder}/${target}")
                elseif(EXISTS "${root}/${target}")
                    set(target_file "${target}")
                else()
                    continue()  # generated (moc) or outside the source root
                endif()
                zarvo_layer_of("${target_file}" used)
                if(used AND NOT used IN_LIST ZARVO_LAYER_USES_${layer})
                    list(APPEND broken "${file} (${layer}) includes \"${target}\" (${used})")
                endif()
            elseif(layer IN_LIST ZARVO_QT_FREE_LAYERS AND line MATCHES "include[ \t]*<((Q|qcustomplot)[^>]*)>")
                list(APPEND broken "${file} (${layer}, no Qt) includes <${CMAKE_MATCH_1}>")
            endif()
        endforeach()
    endforeach()
    set(${out} "${broken}" PARENT_SCOPE)
endfunction()

function(zarvo_require_layers root)
    zarvo_check_layers("${root}" broken)
    if(broken)
        list(JOIN broken "\n  " lines)
        message(FATAL_ERROR "An include points up the layers, or a file lies outside them "
                            "(data <- device <- charts <- window; chart_math and report use only data):\n  ${lines}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT SOURCE_ROOT)
        message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=<folder> -P layers.cmake")
    endif()
    zarvo_require_layers("${SOURCE_ROOT}")
endif()
