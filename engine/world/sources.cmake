# The world octree: cells and their geometry, face visibility, collision
# shapes of cells, merging, remip, normals; world entities, the map life
# cycle, the blend map, the OBJ export and the material names.
korvex_sources(COMMON octa.cpp octageom.cpp octavis.cpp octaclip.cpp)
korvex_sources(COMMON octamerge.cpp octaremip.cpp normal.cpp)
korvex_sources(COMMON blend.cpp worldents.cpp world.cpp worldobj.cpp)
# The material names, one table for both programs.
korvex_sources(COMMON materialnames.cpp)
# What other folders may include of this one.
korvex_interface(blend.h localplayer.h octa.h world.h)
