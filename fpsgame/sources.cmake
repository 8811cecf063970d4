korvex_sources(COMMON entities.cpp)
# Players and the per-frame update.
korvex_sources(VARIANT fpsent.cpp players.cpp gamecodes.cpp physicshooks.cpp)
# The game server; the client's side of the game stream, with the server
# program's forms of it in engine/dedicated/serverlocal.cpp. Both programs parse what
# the server sends to their clients and queue edit messages.
korvex_sources(VARIANT gameserver.cpp serverparse.cpp serverwork.cpp peerhooks.cpp worldstate.cpp editsel.cpp clientparse.cpp editmessages.cpp)
korvex_sources(VARIANT clientqueue.cpp)
korvex_sources(CLIENT client.cpp)
korvex_sources(CLIENT update.cpp)
# The server program's game module: its NPCs, its world update and the
# hooks of a program without an own player.
korvex_sources(SERVER servergame.cpp)
# The game module's hooks: start-up, maps and configuration, following,
# names, and its passes of the client's frame.
korvex_sources(VARIANT gamehooks.cpp follow.cpp names.cpp)
korvex_sources(CLIENT render.cpp targetlight.cpp)
# What other folders may include of this one.
korvex_interface(clientinfo.h clientqueue.h game.h gamecodes.h gameserver.h peerhooks.h)
