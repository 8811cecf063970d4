korvex_sources(COMMON kx_vars.cpp)
korvex_sources(VARIANT kx_logger.cpp kx_tools.cpp)
