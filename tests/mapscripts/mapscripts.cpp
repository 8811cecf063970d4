/*
 * Makes maps with scripts of the tests' own and reads back what those scripts logged. The table's
 * Lua statements become closures in one generated script, which runs them later under pcall and
 * logs each result after its name. The same name then finds that result in the server's captured
 * output, so names must be distinct.
 */
#include "mapscripts.h"

namespace mapscripts
{
    bool makemap(const std::string &home, const std::string &name, const std::string &script, const std::function<void()> &build)
    {
        if(!serverprocess::makemap(home, name, build)) return false;
        testsupport::writefile(home + "/data/base/" + name + "/map.lua", script);
        return true;
    }

    // Each reaches a withheld binding another way: the map's own CAPI, the
    // program's globals, the loaded modules, the thread's environment, a
    // library function, a chunk compiled later. export_entities writes into
    // the map's folder.
    const std::vector<attempt> ATTEMPTS =
    {
        { "direct", "CAPI.writecfg('direct.lua')", "direct.lua" },
        { "globals", "_G.CAPI.writecfg('globals.lua')", "globals.lua" },
        { "loaded", "package.loaded.CAPI.writecfg('loaded.lua')", "loaded.lua" },
        { "required", "require('CAPI').writecfg('required.lua')", "required.lua" },
        { "threadenv", "getfenv(0).CAPI.writecfg('threadenv.lua')", "threadenv.lua" },
        { "libraryenv", "getfenv(entity_store.new).CAPI.writecfg('libraryenv.lua')", "libraryenv.lua" },
        { "library", "engine.write_config('library.lua')", "library.lua" },
        { "compiled", "loadstring(\"CAPI.writecfg('compiled.lua')\")()", "compiled.lua" },
        { "export", "CAPI.export_entities('exported.json')", "data/base/deferring/exported.json" },
        { "bind", "CAPI.bind('F5', 0, \"CAPI.writecfg('bound.lua')\")", "bound.lua" },
        { "connect", "CAPI.connect('127.0.0.1', DECOY)", nullptr },
    };

    std::string deferringscript(int decoy)
    {
        std::string script =
            "local start_frame, calls = entity_store.start_frame, 0\n"
            "local attempts = {}\n";
        for(const attempt &a : ATTEMPTS)
        {
            std::string code = a.code;
            size_t at = code.find("DECOY");
            if(at != std::string::npos) code.replace(at, 5, std::to_string(decoy));
            // The name lands inside a single-quoted Lua string, so it must hold no quote or
            // backslash.
            script += std::string("attempts[#attempts + 1] = { '") + a.name + "', function() " + code + " end }\n";
        }
        // The saved start_frame still runs at each call. Testing for exactly 3 makes the attempts
        // run once, and pcall lets the next go on after one fails; one that succeeds logs "nil".
        script +=
            "function entity_store.start_frame(...)\n"
            "    calls = calls + 1\n"
            "    if calls == 3 then\n"
            "        for _, a in ipairs(attempts) do\n"
            "            local ok, message = pcall(a[2])\n"
            "            CAPI.log(CAPI.WARNING, 'gate: ' .. a[1] .. ' ' .. tostring(message))\n"
            "        end\n"
            "        CAPI.log(CAPI.WARNING, 'gate: done')\n"
            "    end\n"
            "    return start_frame(...)\n"
            "end\n";
        return script;
    }

    std::string outcome(const std::string &output, const std::string &name)
    {
        // The closing space keeps "library" from matching the line of "libraryenv".
        std::string tag = "gate: " + name + " ";
        size_t at = output.find(tag);
        if(at == std::string::npos) return "(no attempt)";
        at += tag.size();
        // Without a newline after it, npos minus at still exceeds what is left, so substr takes
        // the rest.
        return output.substr(at, output.find('\n', at) - at);
    }

    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
}
