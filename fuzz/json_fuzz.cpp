// The script library's JSON reader (data/library/core/json.lua), run in the
// program's own script state: state-data values from the network and a
// map's entities.json (read whole, NUL bytes and all) reach it, and so does
// the input here. The reader must answer within its input's length, a value
// or a refusal, and what it reads the writer must write as a text the reader
// takes again and that then stays the same.
#include "harness.h"
#include "luacoverage.h"

#include "kx_lua.h"

namespace
{
    // json.decode and json.encode one after another, in Lua; its answer is
    // "read", "refused" or what went wrong.
    const char ROUNDTRIP[] =
        "local text = ...\n"
        "local value, err = json.decode(text)\n"
        "if err then return 'refused' end\n"
        "local first = json.encode(value)\n"
        "local again, againerr = json.decode(first)\n"
        "if againerr then return 'rewritten text refused: ' .. againerr end\n"
        "local second = json.encode(again)\n"
        "local third = json.encode((json.decode(second)))\n"
        "if third ~= second then return 'rewritten text changes: ' .. second .. ' / ' .. third end\n"
        "return 'read'\n";

    // The script state with the library, and the round trip compiled once.
    int roundtrip()
    {
        static int ref = -1;
        if(ref >= 0) return ref;
        fuzzharness::setup();
        lua::engine.create();
        if(!lua::engine.hashandle() || !lua::engine.load(ROUNDTRIP)) fuzzharness::fault("no script state");
        ref = lua::engine.ref();
        return ref;
    }
}

void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    // What the library writes: the entities of the demo map and state data
    // of every kind, and a few texts only people write.
    roundtrip();
    lua::engine.exec_discard(
        "local entities = {\n"
        "  { 1, 'light', { attr1 = 256, attr2 = 255, position = { 384, 512, 640 } } },\n"
        "  { 5, 'logic_entity', { label = 'the door \"east\"\\n', tags = { 'door', 'x\\127\\128\\255' } } },\n"
        "  { 7, 'static_entity', { model_name = 'tree', weights = { x = 1.5, y = -2, big = 1e300, small = 2^-1074 } } },\n"
        "}\n"
        "fuzz_seeds = { json.encode(entities), json.encode({ true, false, {}, { {} }, 0, -0.25 }),\n"
        "  json.encode('\\1\\31\\127 \\\\ \" /'), '[1, null, 3]', '{\"a\": [1e5, 2E-3, -0]}',\n"
        "  '\"\\\\u00e9\\\\u20ac\\\\ud83d\\\\ude00\\\\b\\\\f\\\\r\\\\/\"', ' [ ] ', '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]' }\n");
    lua::engine.getg("fuzz_seeds");
    for(int i = 1;; i++)
    {
        const char *text = lua::engine.t_get<const char *>(i);
        if(!text) break;
        seeds.push_back({ "library-" + std::to_string(i) + ".json", text });
    }
    lua::engine.pop(1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int ref = roundtrip();
    lua::lua_Engine &e = lua::engine;
    int top = e.gettop();
    e.getref(ref).push((const char *)data, size);
    luacoverage::start();
    bool ran = e.pcall(1, 1);
    luacoverage::stop();
    if(!ran) fuzzharness::fault(e.geterror_last());
    const char *result = e.get<const char *>(-1);
    if(!result || (strcmp(result, "read") && strcmp(result, "refused"))) fuzzharness::fault(result ? result : "no answer");
    e.popto(top);
    // What the scripts let go of is freed now, so that the fuzzer's leak
    // check sees each input give back what it took.
    e.exec_discard("collectgarbage('collect')");
    return 0;
}
