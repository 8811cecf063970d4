# The server program's forms of the client connection. Its entry,
# servermain.cpp, is the server program's own source (CMakeLists.txt).
korvex_sources(SERVER serverlocal.cpp)
# What other folders include of this one: nothing (the server program's entry is its own).
korvex_interface()
