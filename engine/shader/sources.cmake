# Shaders, their generation and parameters, post-processing and the
# fixed-function texture units.
korvex_sources(CLIENT shader.cpp shadergen.cpp shaderglsl.cpp shaderparam.cpp postfx.cpp tmu.cpp)
# What other folders may include of this one.
korvex_interface(shader.h shadersetup.h)
