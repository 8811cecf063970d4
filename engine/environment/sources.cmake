# Water, materials and the sky (cmake/seams.cmake chooses).
korvex_seam_sources(environment STANDIN VARIANT environmentstub.cpp)
# Material faces and their merging: the same arrays in both programs.
korvex_sources(COMMON matsurfaces.cpp matmerge.cpp)
korvex_sources(VARIANT matsetup.cpp)
# Water planes, their surfaces and the water pass.
korvex_sources(CLIENT waterplanes.cpp watersurface.cpp water.cpp)
# The pass of the other material faces and the editor's volumes.
korvex_sources(CLIENT materials.cpp)
# The sky boxes, cloud layers and fog dome.
korvex_sources(CLIENT sky.cpp fogdome.cpp)
# What other folders may include of this one.
korvex_interface(environmentseam.h keepblend.h material.h)
