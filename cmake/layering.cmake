# The layering of the source folders. The layers have a direction: a file
# includes only from its own layer or a lower one (the table below). And a
# file of one folder reaches another folder only through that folder's
# interface headers. Each folder names them in its sources.cmake:
#
#   korvex_interface(header.h ...)
#
# and every header a folder holds that it does not name there is its own
# business. korvex_check_layering() reads the includes of every source and
# header when the build is configured and stops at the first file that
# includes a header of a higher layer, or another folder's inner header
# unless the pair is one of the exceptions below, each with its reason.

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

# ---------------------------------------------------------------------------
# The layers, lowest first. A file includes from its own layer or a lower
# one; the engine reaches the game module through engine/game/, whose
# headers the game implements. A member is a folder ("engine/"), a file
# ("engine/shell/main.cpp") or a korvex file by its base name
# ("korvex/kx_lua", for kx_lua.h and kx_lua.cpp); the most specific member
# that matches a file gives its layer.
#
#   korvex_layer(NAME name MEMBERS member ...)
#
# korvex_check_layering() stops the configuration at a file that includes a
# header of a higher layer: what it needs moves down, or, for the engine,
# behind an interface header of engine/game/.

set(KORVEX_LAYERS "")

function(korvex_layer)
    cmake_parse_arguments(PARSE_ARGV 0 _layer "" "NAME" "MEMBERS")
    if(NOT _layer_NAME OR NOT _layer_MEMBERS OR _layer_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "korvex_layer: expected NAME name MEMBERS member ...")
    endif()
    list(LENGTH KORVEX_LAYERS rank)
    foreach(member ${_layer_MEMBERS})
        if(DEFINED KORVEX_LAYER_OF_${member})
            message(FATAL_ERROR "korvex_layer(${_layer_NAME}): ${member} is in layer ${KORVEX_LAYER_OF_${member}} already")
        endif()
        set(KORVEX_LAYER_OF_${member} ${_layer_NAME} PARENT_SCOPE)
    endforeach()
    set(KORVEX_LAYER_RANK_${_layer_NAME} ${rank} PARENT_SCOPE)
    set(KORVEX_LAYERS ${KORVEX_LAYERS} ${_layer_NAME} PARENT_SCOPE)
endfunction()

# The layer of a file given relative to the source root: the file itself,
# then a korvex file by its base name, then the nearest folder above it.
function(korvex_layer_of path out)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(base ${path} NAME_WE)
    set(candidates ${path} ${dir}/${base})
    while(dir)
        list(APPEND candidates ${dir}/)
        get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    foreach(candidate ${candidates})
        if(DEFINED KORVEX_LAYER_OF_${candidate})
            set(${out} ${KORVEX_LAYER_OF_${candidate}} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "layering: ${path} is in no layer; give its folder one with korvex_layer in cmake/layering.cmake")
endfunction()

function(korvex_check_layering)
    # Which folder holds each header, and whether it is an interface header.
    foreach(folder ${KORVEX_LAYER_FOLDERS})
        file(GLOB headers RELATIVE ${folder} ${folder}/*.h)
        foreach(header ${headers})
            if(DEFINED _home_${header})
                message(FATAL_ERROR "layering: ${header} is in ${_home_${header}} and in ${folder}; header names are included by their base name, so each must be unique")
            endif()
            set(_home_${header} ${folder})
            file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${folder}/${header})
            korvex_layer_of(${path} _layer_${header})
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
            korvex_layer_of(${source} layer)
            file(STRINGS ${CMAKE_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
            foreach(line ${includes})
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
                get_filename_component(header ${header} NAME)
                if(NOT DEFINED _home_${header})
                    continue()
                endif()
                set(above ${_layer_${header}})
                if(KORVEX_LAYER_RANK_${above} GREATER KORVEX_LAYER_RANK_${layer})
                    message(FATAL_ERROR "layering: ${source} (layer ${layer}) includes ${header}, which is in the ${above} layer above it; "
                        "a layer includes only from itself and the layers below (the table in cmake/layering.cmake): "
                        "move what it needs down, or reach the game module through engine/game/")
                endif()
                if(_home_${header} STREQUAL folder OR _public_${header})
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
# The layers, lowest first.

# Containers, geometry, streams and the platform; with korvex's logging,
# engine variables and file tools, which everything above logs and reads
# through, and the current map's file paths, which the file tools resolve.
korvex_layer(NAME foundation MEMBERS shared/ lib/ korvex/kx_logger korvex/kx_vars korvex/kx_tools
    korvex/kx_mapfiles)
# The Lua state, its budget (steps, processor time and memory) and the
# library functions that count against it, its gate and sandbox, the readers
# and pushes of values, the environments of map scripts, and the protected
# calls from the engine into script tables.
korvex_layer(NAME scripthost MEMBERS korvex/kx_lua korvex/kx_lua_budget korvex/kx_lua_cputimer korvex/kx_lua_memory
    korvex/kx_lua_patterns korvex/kx_lua_counted korvex/kx_lua_finalizers korvex/kx_lua_gate
    korvex/kx_lua_sandbox korvex/kx_lua_readers korvex/kx_lua_pushes korvex/kx_lua_coroutines
    korvex/kx_lua_tailcalls korvex/kx_lua_mapenv korvex/kx_lua_framehooks korvex/scriptcall)
# One folder per subsystem, and engine/game/, what the engine calls of the
# game module. The configuration writer is declared in kx_tools.h, but it
# writes the key binds and asks the game for its configuration files, so it
# sits with the engine it reads.
korvex_layer(NAME engine MEMBERS engine/ korvex/kx_config)
# The game module, and the map and scenario management its scripts drive.
korvex_layer(NAME game MEMBERS fpsgame/ zendra/ korvex/kx_world)
# The script API's table and families, and the two programs' mains.
korvex_layer(NAME programs MEMBERS korvex/ engine/dedicated/ engine/shell/main.cpp)

# ---------------------------------------------------------------------------
# The exceptions.

korvex_layering_exception(FILE engine/lighting/blob.cpp HEADER renderva.h
    REASON "blob shadows count their vertices into the frame's statistic of dynamic arrays, which the world passes keep")
korvex_layering_exception(FILE engine/lighting/decal.cpp HEADER renderva.h
    REASON "decals count their vertices into the frame's statistic of dynamic arrays, which the world passes keep")
