# Lighting and shadows. The pages, the lighting runs and the light queries
# are both programs'; the server has its own forms of the parts that need a
# screen (lightingserver.cpp).
korvex_sources(COMMON lightmap.cpp cubesurfaces.cpp carrylight.cpp lightkeep.cpp lmnormals.cpp)
korvex_sources(VARIANT lightdriver.cpp lightsurfaces.cpp lumel.cpp lightcache.cpp lightpreview.cpp shadowdir.cpp)
korvex_sources(CLIENT lightmaptex.cpp lightprogress.cpp lightmapdump.cpp dynlight.cpp shadowmap.cpp facewalk.cpp
    blob.cpp blobgeom.cpp decal.cpp decalgen.cpp)
korvex_sources(SERVER lightingserver.cpp)
# What other folders may include of this one.
korvex_interface(lighting.h lightmap.h)
