korvex_sources(COMMON entities.cpp)
# Players and the per-frame update; neutral stand-ins for collision and
# physics and the game module's hooks until they exist.
korvex_sources(VARIANT fpsent.cpp players.cpp physicsstub.cpp protocolstub.cpp gamecodes.cpp)
# The game server, and the client's side of the game stream.
korvex_sources(VARIANT gameserver.cpp serverparse.cpp worldstate.cpp editsel.cpp clientqueue.cpp)
korvex_sources(CLIENT client.cpp clientparse.cpp)
korvex_sources(CLIENT update.cpp)
