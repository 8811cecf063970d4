korvex_sources(VARIANT frameclock.cpp)
korvex_sources(CLIENT console.cpp)
korvex_sources(CLIENT binds.cpp)
korvex_sources(COMMON ragdoll.cpp)
korvex_sources(COMMON octa.cpp octageom.cpp octavis.cpp octaclip.cpp)
korvex_sources(COMMON renderdatastub.cpp lightmapstub.cpp clipstub.cpp editstub.cpp)
# The server has no progress screen and no chat of its own yet.
korvex_sources(SERVER progressstub.cpp serverchatstub.cpp)
korvex_sources(COMMON octamerge.cpp octaremip.cpp normal.cpp)
# The client shell.
korvex_sources(CLIENT startup.cpp video.cpp screendraw.cpp clock.cpp fpshistory.cpp mainloop.cpp
    input.cpp commandline.cpp quit.cpp sound.cpp music.cpp mumble.cpp)
# Neutral stand-ins for what the client shell calls in subsystems not built yet.
korvex_sources(CLIENT gamestub.cpp netstub.cpp logicstub.cpp editmodestub.cpp rendererstub.cpp
    texturestub.cpp shaderstub.cpp effectsstub.cpp modelstub.cpp uistub.cpp recorderstub.cpp)
korvex_sources(COMMON blend.cpp worldents.cpp world.cpp worldobj.cpp worldstubs.cpp)
korvex_sources(COMMON lightmap.cpp pvs.cpp vslot.cpp)
korvex_sources(COMMON mapnames.cpp mapvars.cpp mapentities.cpp mapvslots.cpp mapoctree.cpp maplightmaps.cpp)
korvex_sources(VARIANT worldio.cpp)
# The model interface, and a stand-in registry until models exist.
korvex_sources(VARIANT model.cpp modelregistrystub.cpp)
# Textures, image files, the driver's capabilities and bitmap text.
korvex_sources(CLIENT glcaps.cpp texture.cpp imagedata.cpp imageops.cpp texnames.cpp imageprobe.cpp imagefile.cpp
    screenshot.cpp rendertext.cpp consoledraw.cpp)
