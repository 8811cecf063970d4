# The potentially visible sets, in both programs: the store and its map file
# section, the view lookups and a locked view cell, and their generation.
korvex_sources(COMMON pvs.cpp pvslock.cpp pvsview.cpp)
korvex_sources(COMMON pvsgen.cpp pvscells.cpp pvsnodes.cpp pvsworker.cpp pvsshaft.cpp)
# What other folders may include of this one.
korvex_interface(pvs.h pvsbuild.h pvsview.h)
