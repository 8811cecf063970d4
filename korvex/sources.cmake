korvex_sources(COMMON kx_vars.cpp kx_lua_readers.cpp kx_lua_sandbox.cpp kx_lua_gate.cpp)
korvex_sources(VARIANT kx_logger.cpp kx_tools.cpp kx_lua.cpp kx_config.cpp)
# Map paths, map scripts and the scenario's map management.
korvex_sources(VARIANT kx_world.cpp)
