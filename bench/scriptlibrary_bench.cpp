// The script state's own pattern functions and the library functions that
// count their work (sort, concat, rep), with the budget that counts them,
// against Lua 5.1's own in a plain state on the same chunk: the kind of work
// the library's JSON reader and the scripts' text handling do. Goal: at
// most 1.5 times Lua's.
#include "ratio.h"
#include "kx_lua.h"

namespace
{
    // Returns the function to time, its text built once.
    const char *const WORK = R"lua(
local items = {}
for i = 1, 300 do
    items[#items + 1] = string.format('{"name": "entity_%d", "class": "Door", "pos": [%d, %d, 512], "tags": "a b c"}', i, i * 3, i * 7)
end
local text = '[' .. table.concat(items, ', ') .. ']'
return function()
    local n = 0
    for name in text:gmatch('"name": "([%w_]+)"') do n = n + #name end
    local escaped = text:gsub('[%c"\\]', function(c) return '\\' .. c end)
    local at = 1
    while true do
        local s, e = text:find('"pos"%s*:%s*%[', at)
        if not s then break end
        local x = text:match('^(%-?%d+)', e + 1)
        n = n + tonumber(x)
        at = e + 1
    end
    local words = {}
    for w in text:gmatch('%a+') do words[#words + 1] = w end
    table.sort(words)
    n = n + #table.concat(words, ' ') + #escaped + #string.rep('ab', 100)
    return n
end
)lua";

    enum { CALLS = 20 };
}

int main()
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, WORK);
    lua_call(L, 0, 1);
    int bare = luaL_ref(L, LUA_REGISTRYINDEX);

    logger::current_level = logger::WARNING;
    lua::lua_Engine &e = lua::engine;
    e.create();
    e.load(WORK);
    e.call(0, 1);
    int hosts = e.ref();

    benchratio::report report;
    report.compare("scriptlibrary_work", benchratio::repetitions(15),
                   [&] {
                       for(int i = 0; i < CALLS; i++)
                       {
                           lua_rawgeti(L, LUA_REGISTRYINDEX, bare);
                           lua_call(L, 0, 0);
                       }
                   },
                   [&] {
                       for(int i = 0; i < CALLS; i++) e.getref(hosts).call(0, 0);
                   },
                   1.5);
    e.unref(hosts);
    luaL_unref(L, LUA_REGISTRYINDEX, bare);
    lua_close(L);
    report.finish();
    return 0;
}
