# Headers that must stand on their own: each compiles as the only include
# after a given lead header, in the form of each program, so a header that
# leans on what an earlier include happened to bring in fails the build.
#
#   korvex_check_headers(NAME LEAD lead.h HEADERS header...)
#
# For every header and program one generated source includes the lead header
# and then the header; the sources of a program form one object library,
# compiled with the include folders and definitions of that program's own
# library and never linked, so nothing they register reaches a program. They
# are built without optimisation or debug information to stay cheap, and
# without the unused-function warning: a header's helpers are meant for the
# file that includes it, not for a source of one include.
function(korvex_check_headers name)
    cmake_parse_arguments(PARSE_ARGV 1 CHECK "" "LEAD" "HEADERS")
    if(CHECK_UNPARSED_ARGUMENTS OR NOT CHECK_LEAD OR NOT CHECK_HEADERS)
        message(FATAL_ERROR "korvex_check_headers(${name}): expected LEAD lead.h and HEADERS header...")
    endif()
    foreach(variant client server)
        set(sources "")
        foreach(header ${CHECK_HEADERS})
            get_filename_component(header ${header} NAME)
            set(source ${CMAKE_BINARY_DIR}/headercheck/${name}/${variant}/${header}.cpp)
            # Written only when the text changes, so a new configure rebuilds nothing.
            file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${CHECK_LEAD}\"\n#include \"${header}\"\n" @ONLY)
            list(APPEND sources ${source})
        endforeach()
        set(target korvex_headercheck_${name}_${variant})
        add_library(${target} OBJECT ${sources})
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:korvex_${variant},INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:korvex_${variant},COMPILE_DEFINITIONS>)
        target_link_libraries(${target} PRIVATE korvex_deps_${variant})
        target_compile_options(${target} PRIVATE -O0 -g0 -Wno-unused-function)
    endforeach()
endfunction()
