# The header-only libraries of the command line as two targets, zarvo_cli11
# and zarvo_json, on every build. A cross build (MinGW) takes Debian's
# headers too, but through links to their own folders in the build
# directory: the host's /usr/include must never be on a cross compiler's path.

if(TARGET zarvo_cli11)
    return()
endif()

add_library(zarvo_cli11 INTERFACE)
add_library(zarvo_json INTERFACE)

if(CMAKE_CROSSCOMPILING)
    set(host_include /usr/include)
    set(linked ${CMAKE_BINARY_DIR}/host_headers)
    file(MAKE_DIRECTORY ${linked})
    foreach(folder CLI nlohmann)
        if(NOT EXISTS ${host_include}/${folder})
            message(FATAL_ERROR "${host_include}/${folder} is missing: install libcli11-dev and nlohmann-json3-dev")
        endif()
        if(NOT EXISTS ${linked}/${folder})
            file(CREATE_LINK ${host_include}/${folder} ${linked}/${folder} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(zarvo_cli11 SYSTEM INTERFACE ${linked})
    target_include_directories(zarvo_json SYSTEM INTERFACE ${linked})
    return()
endif()

if(TARGET CLI11::CLI11)
    target_link_libraries(zarvo_cli11 INTERFACE CLI11::CLI11)
else()
    find_path(ZARVO_CLI11_INCLUDE CLI/CLI.hpp REQUIRED)
    target_include_directories(zarvo_cli11 SYSTEM INTERFACE ${ZARVO_CLI11_INCLUDE})
endif()
if(TARGET nlohmann_json::nlohmann_json)
    target_link_libraries(zarvo_json INTERFACE nlohmann_json::nlohmann_json)
else()
    find_path(ZARVO_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
    target_include_directories(zarvo_json SYSTEM INTERFACE ${ZARVO_JSON_INCLUDE})
endif()
