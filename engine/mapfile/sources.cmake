# The map file: its names, sections, saving and loading.
korvex_sources(COMMON mapnames.cpp mapbackup.cpp mapvars.cpp mapentities.cpp mapvslots.cpp mapoctree.cpp maplightmaps.cpp)
korvex_sources(VARIANT worldio.cpp)
# What other folders may include of this one.
korvex_interface(mapfile.h worldio.h)
