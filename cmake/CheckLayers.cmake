# Fails when a source under src/ includes a header of a folder on its own
# floor or above: each folder may use only the folders beneath it.
#   cmake -DSOURCE_DIR=<src> [-DSTAMP=<file>] -P CheckLayers.cmake
set(floors
    core 0
    net 1
    serial 2 capture 2
    receive 3 send 3
    transfer 4 history 4 quicksend 4
    options 5
    ui 6
    app 7)

function(floor_of folder out)
    list(FIND floors ${folder} i)
    if(i EQUAL -1)
        set(${out} "" PARENT_SCOPE)
    else()
        math(EXPR j "${i} + 1")
        list(GET floors ${j} f)
        set(${out} ${f} PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder ${source})
    floor_of(${folder} own)
    if(own STREQUAL "")
        string(APPEND faults "\n  ${source}: folder ${folder} has no floor in CheckLayers.cmake")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" used "${line}")
        if(used STREQUAL folder)
            continue()
        endif()
        floor_of(${used} theirs)
        if(theirs STREQUAL "" OR NOT theirs LESS own)
            string(APPEND faults "\n  ${source}: ${line} (${folder} may use only folders beneath it)")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that run up a floor:${faults}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
