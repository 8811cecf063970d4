# The network hosts: the server host and its door in both programs; the
# client connection and the name resolver in the client (the server
# program's forms are in engine/dedicated); the client's launcher of its own
# server process.
korvex_sources(VARIANT server.cpp admission.cpp)
korvex_sources(COMMON peerlink.cpp)
korvex_sources(CLIENT client.cpp serverbrowser.cpp)
korvex_sources(CLIENT localserver.cpp)
# Where messages leave for the network, in both programs.
korvex_sources(VARIANT sendtap.cpp)
# What other folders may include of this one.
korvex_interface(channels.h localserverlink.h netclient.h peerlink.h sendtap.h server.h)
