// The maps of the runaway-hook benchmarks: the demo map, copied into a
// bench's home as base/runaway, with a script that makes the entity store's
// per-frame hook loop for ever; or under a name of its own with another
// hook that never ends. The benchmarks run from the source tree.
#ifndef KORVEX_BENCH_RUNAWAYMAP_H
#define KORVEX_BENCH_RUNAWAYMAP_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace runawaymap
{
    const char *const HOOK = "\nfunction entity_store.manage_actions() while true do end end\n";
    // The server's hook of every chat line.
    const char *const CHATHOOK = "\nfunction handle_textmsg() while true do end end\n";

    inline std::string slurp(const std::string &path)
    {
        std::string text;
        if(FILE *f = fopen(path.c_str(), "rb"))
        {
            char buf[65536];
            for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
            fclose(f);
        }
        return text;
    }

    inline bool spill(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return false;
        bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && ok;
    }

    // Makes home/data/base/NAME (home ends with a slash).
    inline bool make(const std::string &home, const std::string &name = "runaway", const char *hook = HOOK)
    {
        std::string dir = home + "data/base/" + name + "/";
        if(system(("mkdir -p '" + dir + "'").c_str())) return false;
        for(const char *file : { "map.ogz", "entities.json" })
            if(!spill(dir + file, slurp(std::string("data/base/demo/") + file))) return false;
        return spill(dir + "map.lua", slurp("data/base/demo/map.lua") + hook);
    }
}

#endif
