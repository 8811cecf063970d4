# The engine, one folder per subsystem; each lists its own sources.
set(KORVEX_ENGINE_FOLDERS shell sound recorder world mapfile editor net dedicated physics model
    texture shader vertexarrays render pvs lighting environment particles ui game)
foreach(folder ${KORVEX_ENGINE_FOLDERS})
    include(${CMAKE_CURRENT_LIST_DIR}/${folder}/sources.cmake)
endforeach()
