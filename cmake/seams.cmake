# Seams: the interfaces that subsystems still to be built deliver to the rest
# of the programs.
#
# Each seam has one header that declares everything it delivers, and two
# ways of delivering it: the real sources of the subsystem, or a stand-in
# file that keeps the programs running without it. For every seam and every
# program this file chooses exactly one of the two:
#
#   korvex_seam(NAME HEADER file.h [CLIENT REAL|STANDIN] [SERVER REAL|STANDIN] MISSING "text")
#
# A program left out does not link the seam at all. HEADER is the seam's
# header: the stand-in and at least one real file include it (checked when
# the build is configured). MISSING names what the program cannot do while
# the seam is a stand-in, as the README's "What it does not do" list words it
# (a test holds the two in step).
#
# The sources are listed in their folder's sources.cmake, next to the others:
#
#   korvex_seam_sources(NAME REAL|STANDIN COMMON|VARIANT|CLIENT|SERVER file...)
#
# Nothing in the project is weak, so a function that both sides define is a
# "multiple definition" link error, and one that neither defines (misspelt,
# or with a drifted signature) is an "undefined reference". A subsystem that
# lands lists its sources with korvex_sources, its stand-in goes and so does
# its line below: the seam's header stays as the subsystem's interface.
#
# One COMMON source is compiled once for both programs, so a seam with COMMON
# sources has to be chosen alike for both.

set(KORVEX_SEAMS "")

function(korvex_seam name)
    cmake_parse_arguments(PARSE_ARGV 1 SEAM "" "HEADER;CLIENT;SERVER;MISSING" "")
    if(SEAM_UNPARSED_ARGUMENTS OR NOT SEAM_MISSING OR NOT SEAM_HEADER)
        message(FATAL_ERROR "korvex_seam(${name}): expected HEADER file.h, CLIENT/SERVER REAL|STANDIN and MISSING \"text\"")
    endif()
    set(KORVEX_SEAM_${name}_HEADER "${SEAM_HEADER}" PARENT_SCOPE)
    foreach(program CLIENT SERVER)
        set(state "${SEAM_${program}}")
        if(state AND NOT state MATCHES "^(REAL|STANDIN)$")
            message(FATAL_ERROR "korvex_seam(${name}): ${program} must be REAL or STANDIN, not ${state}")
        endif()
        set(KORVEX_SEAM_${name}_${program} "${state}" PARENT_SCOPE)
    endforeach()
    set(KORVEX_SEAM_${name}_MISSING "${SEAM_MISSING}" PARENT_SCOPE)
    set(KORVEX_SEAMS ${KORVEX_SEAMS} ${name} PARENT_SCOPE)
endfunction()

macro(korvex_seam_sources name side kind)
    if(NOT "${name}" IN_LIST KORVEX_SEAMS)
        message(FATAL_ERROR "korvex_seam_sources: no seam named ${name} (see cmake/seams.cmake)")
    endif()
    if(NOT "${side}" MATCHES "^(REAL|STANDIN)$")
        message(FATAL_ERROR "korvex_seam_sources(${name}): ${side} is neither REAL nor STANDIN")
    endif()
    foreach(_seam_file ${ARGN})
        list(APPEND KORVEX_SEAM_${name}_${side}_FILES ${CMAKE_CURRENT_LIST_DIR}/${_seam_file})
    endforeach()
    set(_seam_client OFF)
    set(_seam_server OFF)
    if("${KORVEX_SEAM_${name}_CLIENT}" STREQUAL "${side}")
        set(_seam_client ON)
    endif()
    if("${KORVEX_SEAM_${name}_SERVER}" STREQUAL "${side}")
        set(_seam_server ON)
    endif()
    if("${kind}" STREQUAL "COMMON")
        if(NOT _seam_client STREQUAL _seam_server)
            message(FATAL_ERROR "korvex_seam_sources(${name}): COMMON sources need the same choice for both programs")
        endif()
        if(_seam_client)
            korvex_sources(COMMON ${ARGN})
        endif()
    elseif("${kind}" STREQUAL "VARIANT")
        if(_seam_client)
            korvex_sources(CLIENT ${ARGN})
        endif()
        if(_seam_server)
            korvex_sources(SERVER ${ARGN})
        endif()
    elseif("${kind}" STREQUAL "CLIENT")
        if(_seam_client)
            korvex_sources(CLIENT ${ARGN})
        endif()
    elseif("${kind}" STREQUAL "SERVER")
        if(_seam_server)
            korvex_sources(SERVER ${ARGN})
        endif()
    else()
        message(FATAL_ERROR "korvex_seam_sources(${name}): unknown kind ${kind}")
    endif()
endmacro()

# Each side of a seam that a program links includes the seam's header in at
# least one of its files, so that its definitions are checked against it.
function(korvex_check_seams)
    foreach(name ${KORVEX_SEAMS})
        foreach(side REAL STANDIN)
            if(NOT "${KORVEX_SEAM_${name}_CLIENT}" STREQUAL side AND NOT "${KORVEX_SEAM_${name}_SERVER}" STREQUAL side)
                continue()
            endif()
            set(files ${KORVEX_SEAM_${name}_${side}_FILES})
            if(NOT files)
                message(FATAL_ERROR "seam ${name} is ${side}, but no ${side} sources are listed for it")
            endif()
            set(found OFF)
            foreach(file ${files})
                file(READ ${file} text)
                string(FIND "${text}" "#include \"${KORVEX_SEAM_${name}_HEADER}\"" at)
                if(NOT at EQUAL -1)
                    set(found ON)
                endif()
            endforeach()
            if(NOT found)
                message(FATAL_ERROR "seam ${name}: none of its ${side} sources includes ${KORVEX_SEAM_${name}_HEADER}")
            endif()
        endforeach()
    endforeach()
endfunction()

# The seams still delivered by a stand-in, one line each ("name client server
# missing"), for the test that holds the README to the build.
function(korvex_write_seams file)
    set(text "")
    foreach(name ${KORVEX_SEAMS})
        set(client "${KORVEX_SEAM_${name}_CLIENT}")
        set(server "${KORVEX_SEAM_${name}_SERVER}")
        if(NOT client)
            set(client "-")
        endif()
        if(NOT server)
            set(server "-")
        endif()
        string(APPEND text "${name}\t${client}\t${server}\t${KORVEX_SEAM_${name}_MISSING}\n")
    endforeach()
    file(WRITE ${file} "${text}")
endfunction()

# The MISSING texts as C strings, one macro per seam (KORVEX_MISSING_name),
# in a header of the build tree that every program source can include: a
# stand-in that a user's command reaches names what it stands for in the
# README's own words. Rewritten only when a text changes.
function(korvex_write_seam_texts file)
    set(text "// Made by cmake/seams.cmake from its MISSING texts.\n#ifndef KORVEX_SEAMMISSING_H\n#define KORVEX_SEAMMISSING_H\n")
    foreach(name ${KORVEX_SEAMS})
        string(REPLACE "\\" "\\\\" missing "${KORVEX_SEAM_${name}_MISSING}")
        string(REPLACE "\"" "\\\"" missing "${missing}")
        string(APPEND text "#define KORVEX_MISSING_${name} \"${missing}\"\n")
    endforeach()
    string(APPEND text "#endif\n")
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# ---------------------------------------------------------------------------
# The choices.

# Lighting, shadows and decals: the blob shadows and decals are not built.
korvex_seam(lighting HEADER lightingseam.h CLIENT STANDIN SERVER STANDIN MISSING "blob shadows and decals")

korvex_write_seam_texts(${CMAKE_BINARY_DIR}/generated/seammissing.h)
list(APPEND KORVEX_INCLUDE_DIRS ${CMAKE_BINARY_DIR}/generated)
