# The potentially visible sets: the store and its map file section (both
# programs), the renderer's view lookups, and their generation
# (cmake/seams.cmake chooses).
korvex_sources(COMMON pvs.cpp)
korvex_sources(CLIENT pvsview.cpp)
korvex_seam_sources(pvsgen STANDIN VARIANT pvsgenstub.cpp)
# What other folders may include of this one.
korvex_interface(pvs.h pvsgenseam.h pvsview.h)
