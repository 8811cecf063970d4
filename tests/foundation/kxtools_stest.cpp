// The file helpers behind the scripts and the local server, and the paths of
// the current map's files.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "cube.h"
#include "kx_world.h"
#include "lookupstate.h"
#include "stdoutcapture.h"
#include "testsupport.h"

namespace
{
    // -p creates missing parents and accepts folders that already exist.
    void makedirs(const std::string &p)
    {
        testsupport::shell("mkdir -p '" + p + "'");
    }

    // The script reader's result as a text, "<null>" for none.
    std::string sread(const char *name, std::string *console = nullptr)
    {
        char *text = nullptr;
        std::string out = capturestdout([&] { text = tools::sread(name); });
        if(console) *console = out;
        // Turning null into a text lets one comparison cover both outcomes and keeps a null
        // pointer out of std::string.
        std::string result = text ? text : "<null>";
        // The returned array belongs to the caller; delete[] on null does nothing.
        delete[] text;
        return result;
    }
}

// Each test runs in its own working directory, the data tree's root, with a
// separate home directory and a current map.
struct ScriptFiles : ::testing::Test
{
    lookupstate state;
    // Two separate folders, so a test can tell by content which of the two a file was read from.
    testsupport::tempdir tree, home;
    std::unique_ptr<workingdir> cwd;
    int savedlevel = logger::current_level;

    void SetUp() override
    {
        // The data tree's paths are relative, such as data/scripts/a.lua, and resolve only while
        // the process stands in this folder.
        cwd.reset(new workingdir(tree.path));
        ASSERT_NE(sethomedir(home.path.c_str()), nullptr);
        // The map id names an archive; without ".tar.gz" it gives the map's folder, base/demo,
        // below data. It is heap memory because TearDown and one of the tests release it with
        // DELETEA.
        world::curr_map_id = newstring("base/demo.tar.gz");
        // At this threshold errors are printed, so an empty console really means that nothing was
        // logged.
        logger::current_level = logger::WARNING;
    }
    void TearDown() override
    {
        DELETEA(world::curr_map_id);
        logger::current_level = savedlevel;
        cwd.reset();
    }
};

TEST_F(ScriptFiles, RefusedNamesGiveNullAndNoMessage)
{
    makedirs(tree.file("data"));
    testsupport::writefile(tree.file("secret"), "s");
    // The file "secret" exists, so for the names with ".." null means refusal and not absence. The
    // others are a missing name, "~" at either end, and absolute paths.
    for(const char *name : { (const char *)nullptr, "../secret", "data/../../secret", "~x", "a~", "/x", "/etc/passwd" })
    {
        std::string out;
        EXPECT_EQ(sread(name, &out), "<null>") << (name ? name : "(null)");
        // Refusal is silent, unlike a missing file, which is logged as an error.
        EXPECT_EQ(out, "") << (name ? name : "(null)");
    }
}

TEST_F(ScriptFiles, HomeDataFirstThenTheDataTree)
{
    makedirs(tree.file("data/scripts"));
    makedirs(home.file("data/scripts"));
    testsupport::writefile(tree.file("data/scripts/a.lua"), "tree a");
    testsupport::writefile(tree.file("data/scripts/b.lua"), "tree b");
    testsupport::writefile(home.file("data/scripts/a.lua"), "home a");
    // a.lua exists in both places with different text, which shows the order; b.lua is missing at
    // home and must fall through to the data tree.
    EXPECT_EQ(sread("scripts/a.lua"), "home a");
    EXPECT_EQ(sread("scripts/b.lua"), "tree b");

    // SetUp sets the home directory again for each test, so clearing it here does not reach the
    // next one.
    homedir[0] = '\0';
    EXPECT_EQ(sread("scripts/a.lua"), "tree a") << "without a home the first candidate is relative too";
}

TEST_F(ScriptFiles, DotSlashNamesReadTheCurrentMapsFolder)
{
    makedirs(tree.file("data/base/demo"));
    testsupport::writefile(tree.file("data/base/demo/map.lua"), "the map's script");
    // "./" stands for data/base/demo here, taken from the current map id.
    EXPECT_EQ(sread("./map.lua"), "the map's script");

    // Not in the data tree: the same path under the home directory.
    makedirs(home.file("data/base/demo"));
    testsupport::writefile(home.file("data/base/demo/entities.json"), "[]");
    EXPECT_EQ(sread("./entities.json"), "[]");
}

TEST_F(ScriptFiles, MissingFilesAreLoggedWithBothPaths)
{
    std::string out;
    EXPECT_EQ(sread("nothing.lua", &out), "<null>");
    // The message shows the paths in the form enginepath gives, with backslashes, the home
    // candidate first and the data tree's second.
    std::string first = enginepath(home.path + "/") + "data\\nothing.lua";
    EXPECT_NE(out.find("Could not load file nothing.lua (" + first + ", data\\nothing.lua)"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR"), std::string::npos);
}

TEST_F(ScriptFiles, NamesTooLongAreRefusedNotCut)
{
    // With no home, the candidate starts with plain "data/", so the cut position can be worked out
    // from the name alone.
    homedir[0] = '\0';
    // A name whose candidate, cut at 511 characters, names a file that
    // exists: the cut path must never be read.
    std::string name = "ab";
    while(name.size() < 600) name += "/dddddddddd";
    // The name grows by 11 from 2 to 607 characters, 612 with "data/". Cut at 511, the last part
    // is eight d's instead of ten, so the cut path is a valid file name that differs from the
    // requested one.
    std::string cut = ("data/" + name).substr(0, 511);
    makedirs(tree.file(cut.substr(0, cut.rfind('/'))));
    testsupport::writefile(tree.file(cut), "wrong file");

    std::string out;
    EXPECT_EQ(sread(name.c_str(), &out), "<null>");
    EXPECT_NE(out.find("Could not load file"), std::string::npos) << out;
    // The map folder's path is built separately, so the same length limit is checked for it too.
    EXPECT_EQ(sread(("./" + name).c_str(), &out), "<null>");
}

TEST_F(ScriptFiles, MapFilePaths)
{
    makedirs(tree.file("data/base/demo"));
    testsupport::writefile(tree.file("data/base/demo/map.lua"), "x");

    char *p = world::get_mapfile_path("map.lua");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "data\\base/demo\\map.lua") << "the map id keeps its own separator";
    delete[] p;

    // entities.json exists in neither place, and the result is still a path, the one under the
    // home directory. A returned path is therefore no proof that the file exists.
    p = world::get_mapfile_path("entities.json");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), enginepath(home.path + "/") + "data\\base/demo\\entities.json");
    delete[] p;

    homedir[0] = '\0';
    p = world::get_mapfile_path("entities.json");
    EXPECT_STREQ(p, "data\\base/demo\\entities.json") << "without a home the path stays relative";
    delete[] p;

    EXPECT_EQ(world::get_mapfile_path(std::string(600, 'x').c_str()), nullptr);
    EXPECT_EQ(world::get_mapfile_path(nullptr), nullptr);
    // Ids that give no map folder: null, empty, the bare ending with nothing before it, one
    // shorter than the ending, and one with another ending. map.lua does exist in the data tree,
    // so null can come only from the id.
    for(const char *id : { (const char *)nullptr, "", ".tar.gz", "short", "base/demo.tar.xz" })
    {
        DELETEA(world::curr_map_id);
        world::curr_map_id = id ? newstring(id) : nullptr;
        EXPECT_EQ(world::get_mapfile_path("map.lua"), nullptr) << (id ? id : "(null)");
    }
}

TEST(FileTools, CopyDeleteAndEmpty)
{
    testsupport::tempdir tmp;
    // The length 13 keeps the zero byte and what follows it. Doubling twelve times gives 13 * 4096
    // = 53248 bytes; a copy that stopped at zeros or changed line ends would differ.
    std::string data("binary\0data\r\n", 13);
    for(int i = 0; i < 12; i++) data += data;
    testsupport::writefile(tmp.file("src"), data);

    std::string src = enginepath(tmp.file("src")), dst = enginepath(tmp.file("dst"));
    EXPECT_TRUE(tools::fcopy(src.c_str(), dst.c_str()));
    EXPECT_TRUE(testsupport::readfile(tmp.file("dst")) == data);

    EXPECT_FALSE(tools::fcopy(enginepath(tmp.file("missing")).c_str(), enginepath(tmp.file("dst2")).c_str()));
    // The source has to be opened before the target is created, or a failed copy would leave an
    // empty file behind.
    EXPECT_FALSE(testsupport::fileexists(tmp.file("dst2"))) << "nothing is made from a missing source";
    EXPECT_FALSE(tools::fcopy(src.c_str(), enginepath(tmp.file("no/such/dir")).c_str()));

    // Empties an existing file here and creates a missing one below, but does not create missing
    // folders.
    EXPECT_TRUE(tools::fempty(dst.c_str()));
    EXPECT_EQ(testsupport::readfile(tmp.file("dst")), "") << "truncated";
    std::string ready = enginepath(tmp.file("SERVER_READY"));
    EXPECT_TRUE(tools::fempty(ready.c_str()));
    EXPECT_TRUE(testsupport::fileexists(tmp.file("SERVER_READY")));
    EXPECT_FALSE(tools::fempty(enginepath(tmp.file("no/such/file")).c_str()));

    EXPECT_TRUE(tools::fdel(ready.c_str()));
    EXPECT_FALSE(testsupport::fileexists(tmp.file("SERVER_READY")));
    // Deleting reports whether a file was really removed, so a second call on the same name is
    // false.
    EXPECT_FALSE(tools::fdel(ready.c_str())) << "already gone";
    EXPECT_FALSE(tools::fdel(enginepath(tmp.path).c_str())) << "a directory is not a file";
}
