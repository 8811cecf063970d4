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
# The material names, one table for both programs.
korvex_sources(COMMON materialnames.cpp)
korvex_sources(COMMON mapnames.cpp mapvars.cpp mapentities.cpp mapvslots.cpp mapoctree.cpp maplightmaps.cpp)
korvex_sources(VARIANT worldio.cpp)
# The world editor.
korvex_seam_sources(editor REAL VARIANT octaedit.cpp octaundo.cpp octaeditents.cpp octaeditentcopy.cpp blendbrush.cpp)
korvex_seam_sources(editor REAL COMMON octacopy.cpp octaeditreplay.cpp octacubeedit.cpp octatexedit.cpp octahmap.cpp)
korvex_seam_sources(editor REAL CLIENT editcursor.cpp texpanel.cpp blendpreview.cpp)
# The model interface.
korvex_sources(VARIANT model.cpp)
# Textures, image files, the driver's capabilities and bitmap text.
korvex_sources(CLIENT glcaps.cpp texture.cpp imagedata.cpp imageops.cpp texnames.cpp imageprobe.cpp imagefile.cpp
    screenshot.cpp rendertext.cpp consoledraw.cpp)
# The network hosts: the server host in both programs; the client connection
# and the name resolver in the client, their server forms in the server.
korvex_seam_sources(nethosts REAL VARIANT server.cpp)
korvex_seam_sources(nethosts REAL CLIENT client.cpp serverbrowser.cpp)
korvex_seam_sources(nethosts REAL SERVER serverlocal.cpp)
# The client's launcher of its own server process.
korvex_seam_sources(localserver REAL CLIENT localserver.cpp)
# Vertex arrays from the octree: the same build in both programs; only the
# GL buffer objects are the client's (the server's side is in zendra/).
korvex_seam_sources(renderdata REAL COMMON vbo.cpp vacollect.cpp vafaces.cpp tjoints.cpp vasky.cpp octarender.cpp vaslot.cpp)
korvex_seam_sources(renderdata REAL CLIENT vbuffersgl.cpp)
# Stand-ins for subsystems not built yet (cmake/seams.cmake chooses).
korvex_seam_sources(gamehooks STANDIN VARIANT gamestub.cpp)
korvex_seam_sources(localserver STANDIN VARIANT netstub.cpp)
korvex_seam_sources(pvsgen STANDIN VARIANT pvsgenstub.cpp)
korvex_seam_sources(lighting STANDIN VARIANT lightingstub.cpp)
korvex_seam_sources(environment STANDIN VARIANT environmentstub.cpp)
korvex_seam_sources(particles STANDIN VARIANT particlestub.cpp)
korvex_seam_sources(models STANDIN VARIANT modelstub.cpp)
korvex_seam_sources(ui STANDIN VARIANT uistub.cpp)
korvex_seam_sources(renderpasses STANDIN CLIENT renderpassstub.cpp)
korvex_seam_sources(renderer REAL CLIENT renderframe.cpp renderview.cpp rendercull.cpp renderva.cpp renderhud.cpp)
korvex_seam_sources(renderer REAL CLIENT rendermedium.cpp rendermodels.cpp rendersky.cpp renderoverlay.cpp renderdamage.cpp rendercrosshair.cpp)
korvex_seam_sources(renderer REAL CLIENT occlusion.cpp pvsview.cpp renderreflect.cpp)
korvex_seam_sources(renderer REAL CLIENT renderstate.cpp renderbatch.cpp lightmaptex.cpp)
# Shaders and texture slots.
korvex_seam_sources(shaders REAL CLIENT vaslotgl.cpp shader.cpp shadergen.cpp shaderglsl.cpp shaderparam.cpp postfx.cpp tmu.cpp
    slot.cpp envmap.cpp)
korvex_seam_sources(recorder STANDIN CLIENT recorderstub.cpp)
# Collision and physics: shapes and primitives, the octree, map-model and body
# collision, rays, placement, the integrator and its collision response, and
# the triangle hierarchy of models.
korvex_seam_sources(physics REAL VARIANT mpr.cpp collideprims.cpp octacollide.cpp entcollide.cpp raycube.cpp
    placement.cpp physics.cpp moveresponse.cpp)
korvex_seam_sources(physics REAL VARIANT bih.cpp)
