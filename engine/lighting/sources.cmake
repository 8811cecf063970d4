# The lightmap pages (both programs) and their GL textures; lighting and
# shadows (cmake/seams.cmake chooses).
korvex_sources(COMMON lightmap.cpp)
korvex_sources(CLIENT lightmaptex.cpp)
korvex_seam_sources(lighting STANDIN VARIANT lightingstub.cpp)
# What other folders may include of this one.
korvex_interface(lightingseam.h lightmap.h)
