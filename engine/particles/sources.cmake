# Particles and effects (cmake/seams.cmake chooses).
korvex_seam_sources(particles STANDIN VARIANT particlestub.cpp)
