# The movie recorder (cmake/seams.cmake chooses).
korvex_seam_sources(recorder STANDIN CLIENT recorderstub.cpp)
# What other folders may include of this one.
korvex_interface(recorderseam.h)
