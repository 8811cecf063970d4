korvex_sources(VARIANT frameclock.cpp)
korvex_sources(CLIENT console.cpp)
korvex_sources(CLIENT binds.cpp)
korvex_sources(COMMON ragdoll.cpp)
korvex_sources(COMMON octa.cpp octageom.cpp octavis.cpp octaclip.cpp)
korvex_sources(COMMON octamerge.cpp octaremip.cpp normal.cpp)
# The client shell.
korvex_sources(CLIENT startup.cpp video.cpp screendraw.cpp clock.cpp fpshistory.cpp mainloop.cpp
    input.cpp commandline.cpp quit.cpp sound.cpp music.cpp mumble.cpp)
korvex_sources(COMMON blend.cpp worldents.cpp world.cpp worldobj.cpp)
korvex_sources(COMMON lightmap.cpp pvs.cpp vslot.cpp)
korvex_sources(COMMON mapnames.cpp mapvars.cpp mapentities.cpp mapvslots.cpp mapoctree.cpp maplightmaps.cpp)
korvex_sources(VARIANT worldio.cpp)
# The model interface.
korvex_sources(VARIANT model.cpp)
# Textures, image files, the driver's capabilities and bitmap text.
korvex_sources(CLIENT glcaps.cpp texture.cpp imagedata.cpp imageops.cpp texnames.cpp imageprobe.cpp imagefile.cpp
    screenshot.cpp rendertext.cpp consoledraw.cpp)
# Shaders and texture slots.
korvex_sources(CLIENT shader.cpp shadergen.cpp shaderglsl.cpp shaderparam.cpp postfx.cpp tmu.cpp
    slot.cpp envmap.cpp)
# Neutral stand-ins for subsystems not built yet, one file for each. Shared
# code calls most of them in both programs; only the client draws frames,
# loads shaders, records movies and aims at things.
korvex_sources(VARIANT gamestub.cpp netstub.cpp editstub.cpp renderdatastub.cpp lightingstub.cpp
    environmentstub.cpp particlestub.cpp modelstub.cpp uistub.cpp)
korvex_sources(CLIENT rendererstub.cpp recorderstub.cpp controlstub.cpp)
