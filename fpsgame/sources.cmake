korvex_sources(COMMON entities.cpp)
