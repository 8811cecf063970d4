korvex_sources(COMMON entities.cpp)
# Players and the per-frame update; neutral stand-ins for collision and
# physics and the client protocol until they exist.
korvex_sources(VARIANT fpsent.cpp players.cpp physicshooks.cpp physicsstub.cpp protocolstub.cpp gamecodes.cpp)
korvex_sources(CLIENT update.cpp)
