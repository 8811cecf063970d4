korvex_sources(COMMON wuuid.cpp)
