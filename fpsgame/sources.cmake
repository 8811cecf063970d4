korvex_sources(COMMON entities.cpp)
# Players and the per-frame update.
korvex_sources(VARIANT fpsent.cpp players.cpp gamecodes.cpp physicshooks.cpp)
korvex_sources(CLIENT update.cpp)
# A stand-in for the client protocol until it exists (cmake/seams.cmake
# chooses).
korvex_seam_sources(protocol STANDIN VARIANT protocolstub.cpp)
