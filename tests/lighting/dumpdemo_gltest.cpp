// dumplms after calclight on the demo map, as a script asks for them: the
// pages are named after the map, "lightmap_demo_N.png", in the home
// directory (the map's world path is "base/demo\map", whose last part is
// the world file's name, not the map's).
#include "kx_world.h"
#include "lightmap.h"
#include "scriptrun.h"
#include "shaderenv.h"
#include "stdoutcapture.h"
#include "world.h"

#include <dirent.h>
#include <set>

namespace
{
    std::set<std::string> pngfiles(const std::string &dir)
    {
        std::set<std::string> names;
        if(DIR *d = opendir(dir.c_str()))
        {
            while(dirent *e = readdir(d))
            {
                std::string name = e->d_name;
                if(name.size() > 4 && name.substr(name.size() - 4) == ".png") names.insert(name);
            }
            closedir(d);
        }
        return names;
    }

    TEST(dumpdemo, thepagesarenamedafterthedemomap)
    {
        testsupport::tempdir home;
        sethomedir(home.path.c_str());
        bool loaded = false;
        std::string out = capturestdout([&] { loaded = world::set_map("base/demo.tar.gz"); });
        ASSERT_TRUE(loaded) << out;
        // The map's entities as a server hands them to its clients: the
        // lights among them light the map.
        out += scriptrun::output("for _, e in ipairs(json.decode(CAPI.readfile('./entities.json'))) do\n"
                                 "    entity_store.add(e[2], e[1], e[3])\n"
                                 "end\n"
                                 "CAPI.calclight(-1)\n"
                                 "CAPI.dumplms()\n");
        int pages = lightmaps.length();
        ASSERT_GT(pages, 0) << out;
        std::set<std::string> want;
        for(int i = 0; i < pages; i++) want.insert("lightmap_demo_" + std::to_string(i) + ".png");
        EXPECT_EQ(pngfiles(home.path), want) << out;
        for(const std::string &name : want)
        {
            testsupport::runresult check = testsupport::shell("pngcheck '" + home.file(name) + "'");
            EXPECT_EQ(check.status, 0) << check.output;
        }
        capturestdout([] {
            scriptrun::results("entity_store.del_all()");
            emptymap(10, true, nullptr, false);
        });
        sethomedir(shaderenv::home().c_str());
    }
}
