# Particles and effects (cmake/seams.cmake chooses).
korvex_seam_sources(particles STANDIN VARIANT particlestub.cpp)
# What other folders may include of this one.
korvex_interface(particleseam.h)
