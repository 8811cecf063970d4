# The two programs share most of their code. A source that differs between
# them is compiled twice; everything else is compiled once. Each program then
# gets one static library holding all of its code except main(), so that tests
# can link exactly what a program links.
set(KORVEX_COMMON_SOURCES "")
set(KORVEX_VARIANT_SOURCES "")
set(KORVEX_CLIENT_SOURCES "")
set(KORVEX_SERVER_SOURCES "")

macro(korvex_sources kind)
    foreach(src ${ARGN})
        list(APPEND KORVEX_${kind}_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${src})
    endforeach()
endmacro()

# Headers are included by their base name from every source folder.
set(KORVEX_INCLUDE_DIRS
    ${CMAKE_SOURCE_DIR}/shared ${CMAKE_SOURCE_DIR}/korvex ${CMAKE_SOURCE_DIR}/fpsgame
    ${CMAKE_SOURCE_DIR}/zendra ${CMAKE_SOURCE_DIR}/lib)
file(GLOB KORVEX_ENGINE_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/engine/*)
foreach(dir ${KORVEX_ENGINE_DIRS})
    if(IS_DIRECTORY ${dir})
        list(APPEND KORVEX_INCLUDE_DIRS ${dir})
    endif()
endforeach()

function(korvex_make_libraries)
    add_library(korvex_common OBJECT ${KORVEX_COMMON_SOURCES})
    target_include_directories(korvex_common PUBLIC ${KORVEX_INCLUDE_DIRS})
    target_link_libraries(korvex_common PUBLIC korvex_deps_common)

    foreach(variant client server)
        string(TOUPPER ${variant} VARIANT)
        add_library(korvex_${variant} STATIC
            $<TARGET_OBJECTS:korvex_common> ${KORVEX_VARIANT_SOURCES} ${KORVEX_${VARIANT}_SOURCES})
        target_include_directories(korvex_${variant} PUBLIC ${KORVEX_INCLUDE_DIRS})
        target_compile_definitions(korvex_${variant} PRIVATE ${VARIANT})
        target_link_libraries(korvex_${variant} PUBLIC korvex_deps_${variant})
    endforeach()
endfunction()

# Engine variables and script bindings register themselves from static
# initialisers, so every object of a program's library must be linked in.
# The target's own sources see the program's types, so they are built for
# that program too.
function(korvex_link target variant)
    string(TOUPPER ${variant} VARIANT)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,korvex_${variant}>")
    target_compile_definitions(${target} PRIVATE ${VARIANT})
    if(KORVEX_SANITIZE)
        target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/keeplibraries.c)
    endif()
endfunction()
