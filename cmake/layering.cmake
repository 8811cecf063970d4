# The layering of the source folders: a file of one folder reaches another
# folder only through that folder's interface headers. Each folder names
# them in its sources.cmake:
#
#   korvex_interface(header.h ...)
#
# and every header a folder holds that it does not name there is its own
# business. korvex_check_layering() reads the includes of every source and
# header when the build is configured and stops at the first file that
# includes another folder's inner header, unless the pair is one of the
# exceptions below, each with its reason.

set(KORVEX_LAYER_FOLDERS "")

macro(korvex_interface)
    list(APPEND KORVEX_LAYER_FOLDERS ${CMAKE_CURRENT_LIST_DIR})
    set(KORVEX_INTERFACE_${CMAKE_CURRENT_LIST_DIR} ${ARGN})
endmacro()

# korvex_layering_exception(FILE folder/file HEADER name.h REASON "why")
set(KORVEX_LAYER_EXCEPTIONS "")
macro(korvex_layering_exception)
    cmake_parse_arguments(_layer "" "FILE;HEADER;REASON" "" ${ARGN})
    if(NOT _layer_FILE OR NOT _layer_HEADER OR NOT _layer_REASON)
        message(FATAL_ERROR "korvex_layering_exception: expected FILE, HEADER and REASON")
    endif()
    list(APPEND KORVEX_LAYER_EXCEPTIONS "${_layer_FILE}|${_layer_HEADER}")
endmacro()

function(korvex_check_layering)
    # Which folder holds each header, and whether it is an interface header.
    foreach(folder ${KORVEX_LAYER_FOLDERS})
        file(GLOB headers RELATIVE ${folder} ${folder}/*.h)
        foreach(header ${headers})
            if(DEFINED _home_${header})
                message(FATAL_ERROR "layering: ${header} is in ${_home_${header}} and in ${folder}; header names are included by their base name, so each must be unique")
            endif()
            set(_home_${header} ${folder})
        endforeach()
        foreach(header ${KORVEX_INTERFACE_${folder}})
            if(NOT EXISTS ${folder}/${header})
                message(FATAL_ERROR "layering: ${folder} names ${header} as an interface header, but has no such file")
            endif()
            set(_public_${header} ON)
        endforeach()
    endforeach()
    set(used_exceptions "")
    foreach(folder ${KORVEX_LAYER_FOLDERS})
        file(GLOB sources RELATIVE ${CMAKE_SOURCE_DIR} ${folder}/*.h ${folder}/*.cpp)
        foreach(source ${sources})
            file(STRINGS ${CMAKE_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
            foreach(line ${includes})
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
                get_filename_component(header ${header} NAME)
                if(NOT DEFINED _home_${header} OR _home_${header} STREQUAL folder OR _public_${header})
                    continue()
                endif()
                if("${source}|${header}" IN_LIST KORVEX_LAYER_EXCEPTIONS)
                    list(APPEND used_exceptions "${source}|${header}")
                    continue()
                endif()
                file(RELATIVE_PATH home ${CMAKE_SOURCE_DIR} ${_home_${header}})
                message(FATAL_ERROR "layering: ${source} includes ${header}, which ${home} keeps to itself; "
                    "use its interface headers (korvex_interface in ${home}/sources.cmake) or list an exception in cmake/layering.cmake")
            endforeach()
        endforeach()
    endforeach()
    # An exception that no file needs any more goes.
    foreach(exception ${KORVEX_LAYER_EXCEPTIONS})
        if(NOT exception IN_LIST used_exceptions)
            message(FATAL_ERROR "layering: the exception ${exception} in cmake/layering.cmake is not needed any more")
        endif()
    endforeach()
endfunction()

# ---------------------------------------------------------------------------
# The exceptions.

korvex_layering_exception(FILE engine/lighting/blob.cpp HEADER renderva.h
    REASON "blob shadows count their vertices into the frame's statistic of dynamic arrays, which the world passes keep")
korvex_layering_exception(FILE engine/lighting/decal.cpp HEADER renderva.h
    REASON "decals count their vertices into the frame's statistic of dynamic arrays, which the world passes keep")
