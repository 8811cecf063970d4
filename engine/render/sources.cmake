# The world renderer: the driver's capabilities, the frame and its passes,
# the camera, culling and occlusion queries, the HUD and the off-screen
# passes.
korvex_sources(CLIENT glcaps.cpp)
korvex_sources(CLIENT renderframe.cpp renderview.cpp rendercull.cpp renderva.cpp renderhud.cpp)
korvex_sources(CLIENT rendermedium.cpp rendermodels.cpp rendersky.cpp renderoverlay.cpp renderdamage.cpp rendercrosshair.cpp)
korvex_sources(CLIENT occlusion.cpp renderreflect.cpp waterview.cpp)
korvex_sources(CLIENT renderstate.cpp renderbatch.cpp attenuation.cpp caustics.cpp)
# Grass on the floors whose slots name it; the minimap and cube-map views.
korvex_sources(CLIENT grass.cpp minimap.cpp cubemapview.cpp)
# The render targets: glare, depth effects, and the motion blur.
korvex_sources(CLIENT rendertarget.cpp renderpassglare.cpp renderpassdepthfx.cpp renderpassmotion.cpp)
# What other folders may include of this one.
korvex_interface(glcaps.h identitymatrices.h rendercull.h renderer.h renderframe.h renderpasses.h effectpasses.h varray.h)
