korvex_sources(COMMON entities.cpp)
# Players and the per-frame update.
korvex_sources(VARIANT fpsent.cpp players.cpp gamecodes.cpp)
korvex_sources(CLIENT update.cpp)
# Stand-ins for collision and physics and the client protocol until they
# exist (cmake/seams.cmake chooses).
korvex_seam_sources(physics STANDIN VARIANT physicsstub.cpp)
korvex_seam_sources(protocol STANDIN VARIANT protocolstub.cpp)
