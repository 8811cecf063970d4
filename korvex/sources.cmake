korvex_sources(COMMON kx_vars.cpp kx_lua_readers.cpp kx_lua_sandbox.cpp kx_lua_gate.cpp)
# The environments of map scripts and what keeps their code recognisable,
# the budget of script calls (steps, the processor-time timer, the state's
# allocator, the library functions that count their work, finalizers run
# within one) and the hooks called at every frame.
korvex_sources(COMMON kx_lua_mapenv.cpp kx_lua_coroutines.cpp kx_lua_tailcalls.cpp kx_lua_budget.cpp kx_lua_framehooks.cpp)
korvex_sources(COMMON kx_lua_cputimer.cpp kx_lua_memory.cpp kx_lua_patterns.cpp kx_lua_counted.cpp kx_lua_finalizers.cpp)
korvex_sources(VARIANT kx_logger.cpp kx_tools.cpp kx_lua.cpp kx_lua_capi.cpp kx_config.cpp)
# Map paths, map scripts and the scenario's map management.
korvex_sources(VARIANT kx_mapfiles.cpp kx_world.cpp)

# Every script-host header compiles on its own after kx_lua.h, in both
# programs: a family needs nothing that another one brought in first.
include(${CMAKE_SOURCE_DIR}/cmake/headercheck.cmake)
file(GLOB KORVEX_LUA_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kx_lua_*.h)
korvex_check_headers(lua LEAD kx_lua.h HEADERS ${KORVEX_LUA_HEADERS})
# What other folders may include of this one.
korvex_interface(kx_logger.h kx_lua.h kx_lua_framehooks.h kx_mapfiles.h kx_tools.h kx_vars.h kx_world.h scriptcall.h)
