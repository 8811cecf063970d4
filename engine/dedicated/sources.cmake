# The server program's forms of the client connection. Its entry,
# servermain.cpp, is the server program's own source (CMakeLists.txt).
korvex_sources(SERVER serverlocal.cpp)
