// What the model readers' harnesses share: the input written in the
// harness's home as a model's files under a script of the format that
// loads them (and its animations), the model loaded through the registry as
// a downloaded map's would be, and everything it made released again, so
// that each input is read afresh.
#ifndef KORVEX_FUZZ_MODELFUZZ_H
#define KORVEX_FUZZ_MODELFUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "harness.h"
#include "animmodel.h"
#include "kx_lua.h"
#include "models.h"
#include "skelmodel.h"
#include "../tests/support/modelrelease.h"

namespace modelfuzz
{
    const char *const FOLDER = "data/models/fuzz/";

    // The model folder data/models/fuzz of the harness's home, with the
    // format's script.
    inline bool setup(const char *scriptname, const char *script)
    {
        fuzzharness::setup();
        lua::engine.create();
        return fuzzharness::writehomefile(std::string(FOLDER) + scriptname, script) && lua::engine.hashandle();
    }

    inline void writefile(const char *name, const uint8_t *data, size_t size)
    {
        fuzzharness::writehomefile(std::string(FOLDER) + name, std::string((const char *)data, size));
    }

    // The input as the files given, split at the first occurrence of sep
    // (the rest, when there is one, goes to the second file).
    inline void writesplit(const uint8_t *data, size_t size, const char *first, const char *second, const std::string &sep)
    {
        std::string text((const char *)data, size);
        size_t at = text.find(sep);
        if(at == std::string::npos) at = size;
        writefile(first, data, at);
        size_t rest = at + sep.size() <= size ? at + sep.size() : size;
        writefile(second, data + rest, size - rest);
    }

    // Loads the model, asks it for its bounds and its triangles' hierarchy,
    // and frees it with every mesh group, skeleton and mask it made.
    inline void loadandrelease()
    {
        if(model *m = loadmodel("fuzz"))
        {
            vec center, radius;
            m->calcbb(0, center, radius);
            m->setBIH();
        }
        releasemodels();
    }

    // A text format's input: what comes before a line "@@" is the mesh
    // file, the rest the animation file; the model is loaded once both are
    // written, when the harness's set-up worked.
    inline int readsplit(bool ready, const uint8_t *data, size_t size, const char *mesh, const char *anim)
    {
        if(!ready) return 0;
        writesplit(data, size, mesh, anim, "\n@@\n");
        loadandrelease();
        return 0;
    }
}

#endif
