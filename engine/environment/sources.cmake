# Water, materials and the sky (cmake/seams.cmake chooses).
korvex_seam_sources(environment STANDIN VARIANT environmentstub.cpp)
