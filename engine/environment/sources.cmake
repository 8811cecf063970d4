# Water, materials and the sky (cmake/seams.cmake chooses).
korvex_seam_sources(environment STANDIN VARIANT environmentstub.cpp)
# What other folders may include of this one.
korvex_interface(environmentseam.h)
