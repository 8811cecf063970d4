# Water, materials, the sky and the environment maps made from the world;
# the server's no-ops for what only the client draws.
korvex_sources(SERVER environmentserver.cpp)
# Material faces, their merging and the water bodies: the same arrays in
# both programs.
korvex_sources(COMMON matsurfaces.cpp matmerge.cpp waterbodies.cpp)
korvex_sources(VARIANT matsetup.cpp)
# Water planes, their surfaces and the water pass.
korvex_sources(CLIENT waterplanes.cpp watersurface.cpp water.cpp)
# The state of a water view, read by both programs' renderers; the
# textures of the water planes and the views that fill them.
korvex_sources(VARIANT reflectstate.cpp)
korvex_sources(CLIENT reflecttex.cpp reflectdraw.cpp)
# The pass of the other material faces and the editor's volumes.
korvex_sources(CLIENT materials.cpp)
# The sky boxes, cloud layers and fog dome.
korvex_sources(CLIENT sky.cpp fogdome.cpp)
# The environment maps rendered at the points the world's entities mark.
korvex_sources(CLIENT envmaps.cpp)
# What other folders may include of this one.
korvex_interface(environment.h keepblend.h material.h)
