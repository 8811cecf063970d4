korvex_sources(SERVER server_system.cpp)
