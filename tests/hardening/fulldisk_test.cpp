// config.lua, entity exports, OBJ exports and maps on a full disk: the
// configuration writer judged its write by a buffered fwrite and never
// checked the close, so it renamed a cut file over a good config.lua.
#include "fulldisk.h"
#include "kx_world.h"
#include "world.h"
#include "worldio.h"

namespace
{
    struct fulldiskwrites : hardening
    {
        void TearDown() override
        {
            DELETEA(world::curr_map_id);
            hardening::TearDown();
        }
    };

    TEST_F(fulldiskwrites, configurationkeepstheoldfile)
    {
        fulldisk::keepsoldfile(homefile("config.lua"), [] { tools::writecfg(nullptr); }, "could not write configuration to config.lua");
    }

    TEST_F(fulldiskwrites, entityexportkeepstheoldfile)
    {
        world::curr_map_id = newstring("base/fulldisk.tar.gz");
        testsupport::shell("mkdir -p '" + homefile("data/base/fulldisk") + "'");
        eval("entity_store.save_entities = function() return string.rep('[ \"entity\" ]\\n', 400) end");
        fulldisk::keepsoldfile(homefile("data/base/fulldisk/entities.json"), [] { world::export_ents("entities.json"); },
                               "Cannot write file");
    }

    TEST_F(fulldiskwrites, objexportkeepstheoldfile)
    {
        fulldisk::keepsoldfile(homefile("level.obj"), [] { string name = "level"; writeobj(name); }, "");
        fulldisk::keepsoldfile(homefile("level.mtl"), [] { string name = "level"; writeobj(name); }, "");
    }

    TEST_F(fulldiskwrites, mapkeepstheoldfile)
    {
        var::cvar *savebak = var::get("savebak");
        int saved = savebak->curv.i;
        savebak->set(0, false, false);
        emptymap(10, true, nullptr, false);
        fulldisk::keepsoldfile(homefile("data/base/fulldisk.ogz"), [] { save_world("base/fulldisk"); }, "could not write map to");
        savebak->set(saved, false, false);
    }
}
