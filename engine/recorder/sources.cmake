# The movie recorder (cmake/seams.cmake chooses).
korvex_seam_sources(recorder STANDIN CLIENT recorderstub.cpp)
