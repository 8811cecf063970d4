# The model interface, ragdoll release, and the model registry and formats
# (cmake/seams.cmake chooses).
korvex_sources(COMMON ragdoll.cpp)
korvex_sources(VARIANT model.cpp)
korvex_seam_sources(models STANDIN VARIANT modelstub.cpp)
# What other folders may include of this one.
korvex_interface(model.h modelseam.h)
