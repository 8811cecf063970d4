korvex_sources(COMMON wuuid.cpp)
# What other folders may include of this one.
korvex_interface(wuuid.h)
