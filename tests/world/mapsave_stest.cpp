// Saving over a map keeps the previous file as its backup, and a save that
// fails halfway leaves the previous map as it was.
#include "maptest.h"
#include "backups.h"
#include "octaworld.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using namespace maptest;

    struct mapsave : maptest
    {
        void TearDown() override
        {
            var::get("savebak")->set(2, false, false);
            maptest::TearDown();
        }

        void setsavebak(int v) { var::get("savebak")->set(v, false, false); }

        std::string savedmap(const char *name)
        {
            EXPECT_TRUE(save_world(name));
            return testsupport::readfile(mapfile(name));
        }
    };

    TEST_F(mapsave, namesofthemapfiles)
    {
        string pak, map, cfg;
        getmapfilenames("mymap", nullptr, pak, map, cfg);
        EXPECT_STREQ(pak, "base");
        EXPECT_STREQ(map, "base/mymap");
        EXPECT_STREQ(cfg, "mymap");
        getmapfilenames("pak/m.ogz", "cfgpak/cfg", pak, map, cfg);
        EXPECT_STREQ(pak, "cfgpak");
        EXPECT_STREQ(cfg, "cfg");
        EXPECT_STREQ(map, "pak/m");
        setmapfilenames("mymap");
        EXPECT_STREQ(ogzname, "data\\base\\mymap.ogz");
        EXPECT_STREQ(cfgname, "data\\base\\mymap.cfg");
        EXPECT_STREQ(picname, "data\\base\\mymap.jpg");
    }

    TEST_F(mapsave, everysavekeepsanewbackupatlevel2)
    {
        std::string first = savedmap("base/bak");
        octatest::solidcell(0, 0, 512, 64);
        totalmillis = 4242;
        std::string second = savedmap("base/bak");
        EXPECT_NE(first, second);
        EXPECT_EQ(testsupport::readfile(home.file("data/base/bak_4242.BAK")), first);
        EXPECT_FALSE(testsupport::fileexists(mapfile("base/bak") + ".tmp"));
    }

    // Saving again and again keeps the newest backups only; files of
    // other names beside them stay, those of maps whose names begin alike
    // among them.
    TEST_F(mapsave, onlythenewestbackupsstay)
    {
        const char *others[] = { "bak_more_3.BAK", "bakery_5.BAK", "bak_9x.BAK", "bak_4.bak" };
        testsupport::shell("mkdir -p '" + home.file("data/base") + "'");
        for(const char *o : others) testsupport::writefile(home.file("data/base/") + o, o);
        std::vector<std::string> saved;
        for(int i = 0; i < KEEPBACKUPS + 3; i++)
        {
            totalmillis = 7000 + i;
            octatest::solidcell(64 * i, 0, 512, 64);
            saved.push_back(savedmap("base/bak"));
        }
        testsupport::runresult ls = testsupport::shell("cd '" + home.file("data/base") + "' && ls | grep -E '^bak_[0-9]+[.]BAK$'");
        EXPECT_EQ(ls.output, "bak_7003.BAK\nbak_7004.BAK\nbak_7005.BAK\nbak_7006.BAK\nbak_7007.BAK\n");
        // Each backup holds the map the save it is named by replaced.
        EXPECT_EQ(testsupport::readfile(home.file("data/base/bak_7007.BAK")), saved[KEEPBACKUPS + 1]);
        for(const char *o : others) EXPECT_EQ(testsupport::readfile(home.file("data/base/") + o), o);
    }

    TEST_F(mapsave, level1replacesitssinglebackupandlevel0keepsnone)
    {
        setsavebak(1);
        std::string first = savedmap("base/one");
        octatest::solidcell(0, 0, 512, 64);
        std::string second = savedmap("base/one");
        octatest::solidcell(64, 0, 512, 64);
        std::string third = savedmap("base/one");
        EXPECT_EQ(testsupport::readfile(home.file("data/base/one.BAK")), second);
        EXPECT_EQ(testsupport::readfile(mapfile("base/one")), third);

        setsavebak(0);
        savedmap("base/none");
        savedmap("base/none");
        testsupport::runresult ls = testsupport::shell("ls '" + home.file("data/base") + "'");
        EXPECT_EQ(ls.output.find("none_"), std::string::npos) << ls.output;
        EXPECT_EQ(ls.output.find("none.BAK"), std::string::npos) << ls.output;
    }

    // A world whose file cannot be smaller than a lightmap page of noise.
    void makelargeworld()
    {
        LightMap &lm = lightmaps.add();
        lm.data = new uchar[lm.datasize()];
        uint seed = 1;
        loopi(lm.datasize()) lm.data[i] = uchar((seed = seed * 1103515245 + 12345) >> 16);
    }

    // The write runs in a child whose files may not grow past 64 KB, so the
    // save fails partway, as a full disk would make it.
    TEST_F(mapsave, afailedwriteleavesthepreviousmap)
    {
        std::string before = savedmap("base/keep");
        makelargeworld();
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if(pid == 0)
        {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = { 64 * 1024, 64 * 1024 };
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(save_world("base/keep") ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";

        EXPECT_EQ(testsupport::readfile(mapfile("base/keep")), before);
        EXPECT_FALSE(testsupport::fileexists(mapfile("base/keep") + ".tmp"));
        resetlightmaps(true);
        EXPECT_TRUE(loadmap("base/keep"));
    }

    // A home so deep that the temporary name cannot be formed beside the map,
    // whose name just fits: the save is refused and the map stays as it was.
    TEST_F(mapsave, atemporarynamethatdoesnotfitisrefused)
    {
        std::string deep = home.file(std::string(150, 'd'));
        testsupport::shell("mkdir -p '" + deep + "'");
        sethomedir(deep.c_str());
        std::string name = "base/m";
        setmapfilenames(name.c_str());
        name += std::string(MAXSTRLEN - 1 - strlen(findfile(ogzname, "wb")), 'm');
        setmapfilenames(name.c_str());
        ASSERT_EQ(strlen(findfile(ogzname, "wb")), size_t(MAXSTRLEN - 1));
        std::string file = deep + "/data/" + name + ".ogz";
        testsupport::writefile(file, "the previous map");
        bool saved = true;
        std::string out = capturestdout([&] { saved = save_world(name.c_str()); });
        EXPECT_FALSE(saved);
        EXPECT_NE(out.find("could not write map to"), std::string::npos) << out;
        EXPECT_EQ(testsupport::readfile(file), "the previous map");
    }

    // A file where the map's folder should be: nothing can be written there.
    TEST_F(mapsave, anunwritablemapisreported)
    {
        testsupport::shell("mkdir -p '" + home.file("data") + "' && touch '" + home.file("data/base") + "'");
        bool saved = true;
        std::string out = capturestdout([&] { saved = save_world("base/locked"); });
        EXPECT_FALSE(saved);
        EXPECT_NE(out.find("could not write map to data\\base\\locked.ogz"), std::string::npos) << out;
    }
}
