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

    // The backup of the previous entities file is a whole copy or none: a
    // copy the disk has no room for is not left behind cut short.
    TEST_F(fulldiskwrites, entityexportleavesnobackupcutshort)
    {
        world::curr_map_id = newstring("base/fulldisk.tar.gz");
        std::string folder = homefile("data/base/fulldisk");
        testsupport::shell("mkdir -p '" + folder + "'");
        const std::string OLD = std::string(400, '[') + "\n";
        testsupport::writefile(folder + "/entities.json", OLD);
        // Markers enough for an export longer than the limits below.
        eval("for i = 1, 20 do entity_store.new('logic_entity', { state_data = { tags = { 'marker ' .. i } } }) end");
        for(rlim_t limit : { rlim_t(0), rlim_t(1), rlim_t(200) })
        {
            SCOPED_TRACE(limit);
            EXPECT_TRUE(fulldisk::underlimit(limit, [] { world::export_ents("entities.json"); }));
            EXPECT_EQ(testsupport::shell("ls '" + folder + "'").output, "entities.json\n");
            EXPECT_EQ(testsupport::readfile(folder + "/entities.json"), OLD);
        }
        eval("entity_store.del_all()");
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
