# What the engine calls of the game module: fpsgame/ and zendra/ implement
# these headers, and the engine reaches the game through them alone.
korvex_interface(clientsession.h entities.h gamehooks.h gameprotocol.h gameview.h logicentity.h serverhooks.h)
