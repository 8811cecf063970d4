korvex_sources(COMMON kx_vars.cpp kx_lua_readers.cpp kx_lua_sandbox.cpp kx_lua_gate.cpp)
korvex_sources(VARIANT kx_logger.cpp kx_tools.cpp kx_world.cpp kx_lua.cpp kx_config.cpp)
