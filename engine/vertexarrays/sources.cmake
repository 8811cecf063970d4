# Vertex arrays from the octree: the same build in both programs; only the
# GL buffer objects and what the client's texture slots tell the builder are
# the client's (the server's side is in zendra/).
korvex_sources(COMMON vbo.cpp vacollect.cpp vafaces.cpp tjoints.cpp vasky.cpp octarender.cpp vaslot.cpp)
korvex_sources(CLIENT vbuffersgl.cpp vaslotgl.cpp)
# What other folders may include of this one.
korvex_interface(renderdata.h vaneeds.h vtxarray.h)
