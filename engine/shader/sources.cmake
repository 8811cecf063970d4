# Shaders, their generation and parameters, post-processing and the
# fixed-function texture units.
korvex_sources(CLIENT shader.cpp shadergen.cpp shaderglsl.cpp shaderparam.cpp postfx.cpp tmu.cpp)
