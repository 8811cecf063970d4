korvex_sources(CLIENT console.cpp)
