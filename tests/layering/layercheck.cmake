# Configures a small tree under WORK with ROOT's cmake/layering.cmake: a
# foundation file, two engine folders, engine/game/ and a game folder, each
# including from its own layer or below, the engine reaching the game through
# engine/game/. Then each case adds one include to one file and tells whether
# the configuration must stop, and with what message. WORK is removed after.
#
#   cmake -DROOT=source-root -DWORK=scratch-folder -P layercheck.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT WORK)
    message(FATAL_ERROR "layercheck: expected -DROOT=source-root -DWORK=scratch-folder")
endif()

# The tree's files: a path, then its lines (an empty list is an empty file).
set(folders shared engine/editor engine/game engine/render zendra)
set(interface_shared tools.h)
set(interface_engine/editor editor.h)
set(interface_engine/game gameview.h)
set(interface_engine/render renderer.h)
set(interface_zendra camera_control.h)
set(lines_shared/tools.h "")
set(lines_shared/tools.cpp "#include \"tools.h\"")
set(lines_engine/editor/editor.h "#include \"tools.h\"")
set(lines_engine/game/gameview.h "#include \"tools.h\"")
set(lines_engine/render/renderer.h "#include \"tools.h\"")
set(lines_engine/render/renderview.cpp "#include \"renderer.h\"" "#include \"editor.h\"" "#include \"gameview.h\"")
set(lines_zendra/camera_control.h "#include \"gameview.h\"")
set(lines_zendra/camera_control.cpp "#include \"camera_control.h\"" "#include \"editor.h\"")
set(files shared/tools.h shared/tools.cpp engine/editor/editor.h engine/game/gameview.h engine/render/renderer.h
    engine/render/renderview.cpp zendra/camera_control.h zendra/camera_control.cpp)

function(writetree tree extrafile extraline)
    file(REMOVE_RECURSE ${tree})
    set(top "cmake_minimum_required(VERSION 3.25)\nproject(layertree NONE)\ninclude(${ROOT}/cmake/layering.cmake)\n")
    # The source tree's exceptions name files this tree does not have.
    string(APPEND top "set(KORVEX_LAYER_EXCEPTIONS \"\")\n")
    foreach(folder ${folders})
        file(WRITE ${tree}/${folder}/sources.cmake "korvex_interface(${interface_${folder}})\n")
        string(APPEND top "include(${folder}/sources.cmake)\n")
    endforeach()
    file(WRITE ${tree}/CMakeLists.txt "${top}korvex_check_layering()\n")
    foreach(path ${files})
        set(text "")
        foreach(line ${lines_${path}})
            string(APPEND text "${line}\n")
        endforeach()
        if(path STREQUAL extrafile)
            string(APPEND text "${extraline}\n")
        endif()
        file(WRITE ${tree}/${path} "${text}")
    endforeach()
endfunction()

# name | file that gains an include | the include | what the configuration says ("" : it passes)
set(cases
    "clean|||"
    "an editor header in the foundation|shared/tools.cpp|#include \"editor.h\"|layering: shared/tools.cpp (layer foundation) includes editor.h, which is in the engine layer above it"
    "a game header in the engine outside engine/game/|engine/render/renderview.cpp|#include \"camera_control.h\"|layering: engine/render/renderview.cpp (layer engine) includes camera_control.h, which is in the game layer above it"
    "a game header in an engine header|engine/render/renderer.h|#include \"camera_control.h\"|layering: engine/render/renderer.h (layer engine) includes camera_control.h, which is in the game layer above it")

set(failures "")
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 extrafile)
    list(GET fields 2 extraline)
    list(GET fields 3 expected)
    writetree(${WORK} "${extrafile}" "${extraline}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK} -B ${WORK}/build
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # The message as one line, however CMake wraps it.
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}")
    if(expected STREQUAL "")
        if(NOT status EQUAL 0)
            list(APPEND failures "${name}: the configuration stopped: ${said}")
        endif()
    elseif(status EQUAL 0)
        list(APPEND failures "${name}: the configuration passed")
    else()
        string(FIND "${said}" "${expected}" at)
        if(at LESS 0)
            list(APPEND failures "${name}: the configuration stopped without saying \"${expected}\": ${said}")
        endif()
    endif()
    message(STATUS "${name}: exit ${status}")
endforeach()
file(REMOVE_RECURSE ${WORK})

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${failures}")
endif()
