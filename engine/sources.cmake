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
# The vertex arrays' list and the read-back of their memory copies.
korvex_sources(VARIANT vtxarray.cpp)
# Stand-ins for subsystems not built yet (cmake/seams.cmake chooses).
korvex_seam_sources(gamehooks STANDIN VARIANT gamestub.cpp)
korvex_seam_sources(nethosts STANDIN VARIANT netstub.cpp)
korvex_seam_sources(editor STANDIN VARIANT editstub.cpp)
korvex_seam_sources(renderdata STANDIN VARIANT renderdatastub.cpp)
korvex_seam_sources(lighting STANDIN VARIANT lightingstub.cpp)
korvex_seam_sources(environment STANDIN VARIANT environmentstub.cpp)
korvex_seam_sources(particles STANDIN VARIANT particlestub.cpp)
korvex_seam_sources(models STANDIN VARIANT modelstub.cpp)
korvex_seam_sources(ui STANDIN VARIANT uistub.cpp)
korvex_seam_sources(renderer STANDIN CLIENT rendererstub.cpp)
# Shaders and texture slots.
korvex_seam_sources(shaders REAL CLIENT shader.cpp shadergen.cpp shaderglsl.cpp shaderparam.cpp postfx.cpp tmu.cpp
    slot.cpp envmap.cpp)
korvex_seam_sources(recorder STANDIN CLIENT recorderstub.cpp)
korvex_seam_sources(control STANDIN CLIENT controlstub.cpp)
