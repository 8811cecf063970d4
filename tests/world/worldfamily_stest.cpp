// The world family of CAPI, called from Lua: new and enlarged maps, the
// material at a point, map and configuration names, OBJ export and the maps
// on disk.
#include "maptest.h"
#include "editseam.h"

namespace
{
    using namespace maptest;

    struct worldfamily : scriptmaptest
    {
        void TearDown() override
        {
            editmode = false;
            scriptmaptest::TearDown();
        }
    };

    TEST_F(worldfamily, newandenlargedmaps)
    {
        eval("CAPI.newmap(11)");
        EXPECT_EQ(worldsize, 2048);
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 2048) << "enlarging needs the editor";
        editmode = true;
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 4096);
        EXPECT_EQ(eval("return CAPI.getmat(10, 10, 10)"), "0");
    }

    TEST_F(worldfamily, namesofthecurrentmap)
    {
        EXPECT_EQ(eval("return CAPI.mapname()"), "");
        EXPECT_EQ(eval("return CAPI.mapcfgname()"), "data\\base\\untitled.lua");
        EXPECT_EQ(eval("return CAPI.get_map_preview_filename('nosuchmap')"), "nil");
        EXPECT_EQ(eval("return CAPI.get_map_preview_filename('../../etc')"), "nil");
    }

    TEST_F(worldfamily, writeobjexportsintothehomedirectory)
    {
        eval("CAPI.writeobj('fromscript')");
        EXPECT_TRUE(testsupport::fileexists(home.file("fromscript.obj")));
        EXPECT_TRUE(testsupport::fileexists(home.file("fromscript.mtl")));
    }

    // Names with a dot leave a gap at their place in the listing.
    TEST_F(worldfamily, mapnamesondisk)
    {
        testsupport::shell("mkdir -p '" + home.file("data/base/a") + "' '" + home.file("data/base/c") + "' && touch '" +
                           home.file("data/base/b.txt") + "'");
        std::string listed = eval(
            "local cwd, home = CAPI.get_all_map_names() "
            "local names, count = {}, 0 "
            "for k, v in pairs(home) do names[#names + 1] = v; count = count + 1 end "
            "table.sort(names) "
            "return table.concat(names, ',') .. ';' .. count .. ';' .. type(cwd)");
        EXPECT_EQ(listed, "a,c;2;table");
    }
}
