# Models: the registry and map-model slots, the configuration and format
# commands and the load sequence, the animated framework with its vertex and
# skeletal kinds, the four readers and ragdolls (both programs); drawing,
# skins and skinning (the client; the server's forms draw nothing).
korvex_sources(VARIANT model.cpp modelregistry.cpp modelcommands.cpp formatcommands.cpp modelload.cpp modelsize.cpp)
korvex_sources(VARIANT animnames.cpp animstate.cpp animmodel.cpp vertmodel.cpp skeleton.cpp skelmodel.cpp ragdoll.cpp)
korvex_sources(VARIANT obj.cpp md5.cpp iqm.cpp smd.cpp)
korvex_sources(CLIENT modeltex.cpp modelskin.cpp animrender.cpp vertrender.cpp skelbones.cpp skelrender.cpp)
korvex_sources(CLIENT rendermodel.cpp modelbatch.cpp)
korvex_sources(SERVER modelserver.cpp)
# What other folders may include of this one.
korvex_interface(model.h modelcommands.h models.h)
