// The world family of CAPI, called from Lua: new and enlarged maps, the
// material at a point, map and configuration names, OBJ export and the maps
// on disk.
#include "maptest.h"

namespace
{
    using namespace maptest;

    struct worldfamily : scriptmaptest {};

    // The server program never has edit mode, so it never enlarges.
    TEST_F(worldfamily, newmapsandnoenlargingoutsidetheeditor)
    {
        eval("CAPI.newmap(11)");
        EXPECT_EQ(worldsize, 2048);
        eval("CAPI.mapenlarge()");
        EXPECT_EQ(worldsize, 2048) << "enlarging needs the editor";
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

    // The listing comes in name order whatever order the directory keeps,
    // with a gap where a name with a dot stands.
    TEST_F(worldfamily, mapnamesondisk)
    {
        for(const char *name : { "zeta", "c", "alpha", "m" })
            testsupport::shell("mkdir -p '" + home.file("data/base/") + name + "'");
        testsupport::shell("touch '" + home.file("data/base/b.txt") + "'");
        std::string listed = eval(
            "local cwd, home = CAPI.get_all_map_names() "
            "local keys = {} "
            "for k in pairs(home) do keys[#keys + 1] = k end "
            "table.sort(keys) "
            "local names = {} "
            "for _, k in ipairs(keys) do names[#names + 1] = k .. '=' .. home[k] end "
            "return table.concat(names, ',') .. ';' .. type(cwd)");
        EXPECT_EQ(listed, "1=alpha,3=c,4=m,5=zeta;table");
    }
}
