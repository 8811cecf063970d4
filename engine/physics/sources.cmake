# Collision and physics: shapes and primitives, the octree, map-model and body
# collision, rays, placement, the integrator and its collision response, and
# the triangle hierarchy of models.
korvex_sources(VARIANT mpr.cpp collideprims.cpp octacollide.cpp entcollide.cpp raycube.cpp
    placement.cpp physics.cpp moveresponse.cpp)
korvex_sources(VARIANT bih.cpp)
# What other folders may include of this one.
korvex_interface(bih.h physics.h movement.h)
