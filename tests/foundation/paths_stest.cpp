// Path normalisation, relative-path validation and the lookup of files in
// the home, package and working directories, on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "cube.h"
#include "lookupstate.h"
#include "stdoutcapture.h"
#include "testsupport.h"

namespace
{
    // Takes native paths with forward slashes and asks stat directly, so the engine's own lookup
    // plays no part in the answer. A symbolic link to a directory counts; a missing path gives
    // false.
    bool isdir(const std::string &p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::string readstream(const char *name)
    {
        stream *f = openfile(name, "rb");
        if(!f) return "<none>";
        char buf[256];
        int n = f->read(buf, sizeof(buf));
        delete f;
        return std::string(buf, n > 0 ? n : 0);
    }
}

TEST(Path, NormalisesSeparatorsDotsAndParentsPartByPart)
{
    // An & separates parts that are normalised alone: in "a&../b" the parent step cannot remove
    // the a before the &. Closed leading <...> tags are kept as they are, slashes included; an
    // unclosed one leaves the text after it unchanged too. A parent step with nothing left to
    // remove stays, so "a\..\..\b" gives "..\b".
    struct { const char *in, *out; } cases[] = {
        { "a/./b\\..\\c.png", "a\\c.png" },
        { "../x/y", "..\\x\\y" },
        { "../../a/../b", "..\\..\\b" },
        { "a/b/../../c", "c" },
        { "a\\..\\..\\b", "..\\b" },
        { "./x", "x" },
        { "a/..", "" },
        { "x/a/..", "x\\" },
        { "a/b/.", "a\\b\\." },
        { "/tmp/h/", "\\tmp\\h\\" },
        { "<mad:0.5>textures/x.png", "<mad:0.5>textures\\x.png" },
        { "<a/b>c/../d", "<a/b>d" },
        { "<a>b<c>d/e", "<a>b<c>d\\e" },
        { "<noclose/x", "<noclose/x" },
        { "a/x.png&b/y.png", "a\\x.png&b\\y.png" },
        { "a/b&<p>c/../d", "a\\b&<p>d" },
        { "a&../b", "a&..\\b" },
        { "a/..&b/./c", "&b\\c" },
        { "", "" },
    };
    for(const auto &c : cases)
    {
        string s;
        copystring(s, c.in);
        EXPECT_STREQ(path(s), c.out) << "path(\"" << c.in << "\")";
    }
}

TEST(Path, CopyingFormLeavesItsArgumentAndCutsAt259)
{
    const char *orig = "a/./b";
    EXPECT_STREQ(path(orig, true), "a\\b");
    EXPECT_STREQ(orig, "a/./b");

    std::string longname(400, 'x');
    EXPECT_EQ(strlen(path(longname.c_str(), true)), size_t(MAXSTRLEN - 1));
}

TEST(Path, ParentDirectory)
{
    // Only the text from the last separator on goes, so "a/b/" loses just its trailing slash.
    // "/abc" gives the same empty result as a name without a parent.
    struct { const char *in, *out; } cases[] = {
        { "a/b/c", "a/b" },
        { "a\\b", "a" },
        { "a/b/", "a/b" },
        { "abc", "" },
        { "/abc", "" },
        { "", "" },
    };
    for(const auto &c : cases) EXPECT_STREQ(parentdir(c.in), c.out) << "parentdir(\"" << c.in << "\")";
}

TEST(Path, FixPackageDirAppendsOneBackslash)
{
    // The returned length includes an added separator: "a/b" has 3 characters and gives 4, while
    // "a\" already ends in one and stays at 2. An empty name stays empty instead of becoming the
    // root.
    struct { const char *in, *out; size_t len; } cases[] = {
        { "a/b", "a\\b\\", 4 },
        { "a\\", "a\\", 2 },
        { "", "", 0 },
    };
    for(const auto &c : cases)
    {
        string s;
        copystring(s, c.in);
        EXPECT_EQ(fixpackagedir(s), c.len) << c.in;
        EXPECT_STREQ(s, c.out);
    }
    // No room for the separator: refused rather than written past the buffer.
    string full;
    memset(full, 'x', MAXSTRLEN - 1);
    full[MAXSTRLEN - 1] = '\0';
    EXPECT_EQ(fixpackagedir(full), 0u);
}

TEST(RelativePath, ValidationVerdicts)
{
    // A name passes when two or more components remain after its parents are resolved and no step
    // climbs above the start. "a/b/../c" leaves a and c; "data/../x" leaves only x; "a/../../b"
    // climbs out. A dot in the middle is allowed, a leading one is not.
    struct { const char *p; bool valid; } cases[] = {
        { "data/x.png", true },
        { "a/b/../c", true },
        { "data\\x.png", true },
        { "a//b", true },
        { "a/./b", true },
        { "x.png", false },
        { "./data/x", false },
        { "data/../x", false },
        { "a/../../b", false },
        { "../a/b", false },
        { "x/y/..", false },
        { "", false },
        { nullptr, false },
        // Absolute names keep two components and pass here; makerelpath
        // refuses them separately.
        { "/abs/x", true },
    };
    for(const auto &c : cases) EXPECT_EQ(tools::valrpath(c.p), c.valid) << (c.p ? c.p : "(null)");
}

TEST(RelativePath, MakeRelPathBuildsAndRefuses)
{
    lookupstate state;
    // Tags come out in the order prefix, tags of the file, cmd, and the folder goes after them
    // all: "data/tex" with "<a><b>x.png" becomes "<pre><a><b><cmd>data/tex/x.png". The part after
    // an & is checked too, so a good first part does not carry a bad second one through.
    struct { const char *dir, *file, *prefix, *cmd, *out; } cases[] = {
        { "data", "x.png", nullptr, nullptr, "data/x.png" },
        { nullptr, "data/x.png", nullptr, nullptr, "data/x.png" },
        { "data", "<mad:0.5>x.png", nullptr, nullptr, "<mad:0.5>data/x.png" },
        { "data/tex", "<a><b>x.png", "<pre>", "<cmd>", "<pre><a><b><cmd>data/tex/x.png" },
        { "packages", "../../etc/passwd", nullptr, nullptr, "" },
        { "/etc", "passwd", nullptr, nullptr, "" },
        { "C:", "windows/x", nullptr, nullptr, "" },
        { "data", "x.png&../../y/z", nullptr, nullptr, "" },
        { "data", "x.png&/etc/passwd", nullptr, nullptr, "" },
        { "data/sub", "<x>/../../etc/y", nullptr, nullptr, "" },
        { nullptr, "x.png", nullptr, nullptr, "" },
    };
    for(const auto &c : cases)
    {
        std::string result;
        // Result and printed output come from the same call. Assigning to a std::string copies the
        // text, so the comparison does not depend on the returned pointer staying valid.
        std::string out = capturestdout([&] { result = makerelpath(c.dir, c.file, c.prefix, c.cmd); });
        EXPECT_EQ(result, c.out) << (c.dir ? c.dir : "(null)") << " + " << c.file;
        bool refused = !*c.out;
        EXPECT_EQ(out.find("Relative path not validated: ") != std::string::npos, refused) << out;
        if(refused) { EXPECT_NE(out.find("\r\n"), std::string::npos); }
    }
}

TEST(RelativePath, RefusedResultOpensNothingEvenWithAHome)
{
    lookupstate state;
    testsupport::tempdir tmp;
    // With a home set, joining it with an empty name would give the home folder itself; both calls
    // must return null instead.
    ASSERT_NE(sethomedir(tmp.path.c_str()), nullptr);
    std::string name;
    capturestdout([&] { name = makerelpath("data", "../../../x"); });
    EXPECT_EQ(openfile(name.c_str(), "rb"), nullptr);
    EXPECT_EQ(loadfile(name.c_str(), nullptr), nullptr);

    std::string toolong(300, 'a');
    capturestdout([&] { name = makerelpath("data", toolong.c_str()); });
    EXPECT_EQ(name, "");
}

TEST(Directories, SetHomeAndAddPackageNormalise)
{
    lookupstate state;
    testsupport::tempdir tmp;
    // The "/./" step collapses and a trailing separator is added, so file names can be appended
    // directly.
    EXPECT_STREQ(sethomedir((tmp.path + "/./home").c_str()), enginepath(tmp.path + "/home/").c_str());
    EXPECT_STREQ(homedir, enginepath(tmp.path + "/home/").c_str());
    const char *pkg = addpackagedir((tmp.path + "/pkg").c_str());
    ASSERT_NE(pkg, nullptr);
    EXPECT_STREQ(pkg, enginepath(tmp.path + "/pkg/").c_str());
    // This compares pointers: the call returns the stored list entry itself, not a copy.
    EXPECT_EQ(packagedirs.last(), pkg);
    EXPECT_FALSE(isdir(tmp.file("home"))) << "setting the home does not create it";

    // Too long to hold with its separator: refused, the old home kept.
    std::string toolong = "/" + std::string(MAXSTRLEN, 'd');
    EXPECT_EQ(sethomedir(toolong.c_str()), nullptr);
    EXPECT_EQ(sethomedir(""), nullptr);
    // Both refusals must happen before homedir is written, or the earlier home would be lost.
    EXPECT_STREQ(homedir, enginepath(tmp.path + "/home/").c_str());
}

TEST(Directories, HomeExpandsToTheDocumentsFolder)
{
    lookupstate state;
    testsupport::tempdir tmp;
    const char *old = getenv("XDG_DOCUMENTS_DIR");
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_DOCUMENTS_DIR", (tmp.path + "/docs").c_str(), 1);
    const char *home = sethomedir("$HOME/My Game");
    // Restoring comes before the ASSERT below, which returns from the test on failure and would
    // leave the variable changed.
    if(old) setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1); else unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::string(home), enginepath(tmp.path + "/docs/My Game/"));

    char dst[16];
    EXPECT_TRUE(subhomedir(dst, sizeof(dst), "no variable"));
    setenv("XDG_DOCUMENTS_DIR", (tmp.path + "/docs").c_str(), 1);
    EXPECT_FALSE(subhomedir(dst, sizeof(dst), "$HOME/x")) << "does not fit in 16 characters";
    if(old) setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1); else unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(Files, ExistsCreateDirAndWriteModes)
{
    testsupport::tempdir tmp;
    std::string dir = enginepath(tmp.file("made"));
    EXPECT_FALSE(fileexists(dir.c_str(), "r"));
    EXPECT_TRUE(createdir((dir + "\\").c_str()));
    EXPECT_TRUE(isdir(tmp.file("made")));
    EXPECT_FALSE(createdir(dir.c_str())) << "it exists now";
    EXPECT_TRUE(fileexists(dir.c_str(), "r"));

    std::string file = dir + "\\f.txt";
    EXPECT_FALSE(fileexists(file.c_str(), "r"));
    EXPECT_TRUE(fileexists(file.c_str(), "w")) << "a write needs only the folder";
    EXPECT_TRUE(fileexists(file.c_str(), "a"));
    EXPECT_FALSE(fileexists((dir + "\\missing\\f.txt").c_str(), "w"));
}

// Sets up an empty home and one package that holds data/x.png. home and pkg keep the stored forms,
// which end in a backslash, so a test can build the expected path by appending a name.
struct FindFile : ::testing::Test
{
    lookupstate state;
    testsupport::tempdir tmp;
    std::string home, pkg;

    // Uses mkdir and native paths, so the starting folders do not depend on the functions under
    // test. The home has no data folder, which lets tests see when one is made.
    void SetUp() override
    {
        mkdir(tmp.file("home").c_str(), 0777);
        mkdir(tmp.file("pkg").c_str(), 0777);
        mkdir(tmp.file("pkg/data").c_str(), 0777);
        testsupport::writefile(tmp.file("pkg/data/x.png"), "from package");
        ASSERT_NE(sethomedir(tmp.file("home").c_str()), nullptr);
        ASSERT_NE(addpackagedir(tmp.file("pkg").c_str()), nullptr);
        home = homedir;
        pkg = packagedirs.last();
    }
};

TEST_F(FindFile, ReadsLookInHomeThenPackagesThenTheName)
{
    EXPECT_EQ(std::string(findfile("data/x.png", "rb")), pkg + "data/x.png") << "lookup does not normalise";
    EXPECT_EQ(readstream("data/x.png"), "from package");

    mkdir(tmp.file("home/data").c_str(), 0777);
    testsupport::writefile(tmp.file("home/data/x.png"), "from home");
    EXPECT_EQ(std::string(findfile("data/x.png", "rb")), home + "data/x.png");
    EXPECT_EQ(readstream("data/x.png"), "from home");

    // A failed lookup gives back the name itself, not null; the failure only shows when it is
    // opened.
    EXPECT_STREQ(findfile("data/none.png", "rb"), "data/none.png");
    EXPECT_EQ(openfile("data/none.png", "rb"), nullptr);
}

TEST_F(FindFile, LaterPackagesAreTriedInOrder)
{
    mkdir(tmp.file("pkg2").c_str(), 0777);
    mkdir(tmp.file("pkg2/data").c_str(), 0777);
    testsupport::writefile(tmp.file("pkg2/data/x.png"), "second");
    testsupport::writefile(tmp.file("pkg2/data/y.png"), "only second");
    ASSERT_NE(addpackagedir(tmp.file("pkg2").c_str()), nullptr);
    EXPECT_EQ(readstream("data/x.png"), "from package");
    EXPECT_EQ(readstream("data/y.png"), "only second");
}

TEST_F(FindFile, WritesGoHomeAndMakeTheFolders)
{
    // Asking for a path to write already makes the folders, before anything is opened.
    EXPECT_EQ(std::string(findfile("data\\new\\map.ogz", "wb")), home + "data\\new\\map.ogz");
    EXPECT_TRUE(isdir(tmp.file("home/data/new")));

    stream *f = openfile("data\\new2\\deeper\\log.txt", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->putstring("written"));
    delete f;
    EXPECT_EQ(testsupport::readfile(tmp.file("home/data/new2/deeper/log.txt")), "written");
    EXPECT_FALSE(testsupport::fileexists(tmp.file("pkg/data/new2")));

    // Appending to a file that only a package holds still writes at home.
    EXPECT_EQ(std::string(findfile("data/x.png", "a")), home + "data/x.png");
}

TEST_F(FindFile, HomeFoldersAreMadeFromTheRootUp)
{
    // Neither fresh nor home exists yet, and sethomedir makes neither, so the write has to create
    // fresh, then home, then data.
    ASSERT_NE(sethomedir(tmp.file("fresh/home").c_str()), nullptr);
    stream *f = openfile("data\\cfg.lua", "w");
    ASSERT_NE(f, nullptr);
    delete f;
    EXPECT_TRUE(testsupport::fileexists(tmp.file("fresh/home/data/cfg.lua")));
}

TEST_F(FindFile, FolderCreationStopsAtAFileInTheWay)
{
    testsupport::writefile(tmp.file("home/blocker"), "a file, not a folder");
    // findfile still answers with the home path when a folder cannot be made; the later open
    // reports the failure.
    EXPECT_EQ(std::string(findfile("blocker\\sub\\x.txt", "w")), home + "blocker\\sub\\x.txt");
    EXPECT_EQ(openfile("blocker\\sub\\x.txt", "w"), nullptr);
}

TEST_F(FindFile, WithoutHomeWritesUseTheNameItself)
{
    homedir[0] = '\0';
    EXPECT_STREQ(findfile("data\\x.png", "w"), "data\\x.png");
    std::string abs = enginepath(tmp.file("pkg/data/x.png"));
    EXPECT_STREQ(findfile(abs.c_str(), "w"), abs.c_str());
}

TEST_F(FindFile, CandidatesTooLongAreNeverCutShort)
{
    // home + name exceeds 259 characters; a cut candidate could name another file.
    std::string name = "data/" + std::string(MAXSTRLEN - home.size() - 2, 'n');
    // For a home of H characters the name has 5 + (260 - H - 2) = 263 - H, so the joined path has
    // 263 while the name alone fits. A read skips that candidate and falls back to the name.
    EXPECT_STREQ(findfile(name.c_str(), "rb"), name.c_str());
    // A write returns an empty string, not the name, so nothing lands in the working directory.
    EXPECT_STREQ(findfile(name.c_str(), "w"), "");
    EXPECT_EQ(openfile(name.c_str(), "w"), nullptr);
    EXPECT_FALSE(isdir(tmp.file("home/data")));
}

TEST(ListDir, ExtensionsCutAndDirectoriesIncluded)
{
    testsupport::tempdir tmp;
    mkdir(tmp.file("maps").c_str(), 0777);
    for(const char *f : { "dust.ogz", "Big.OGZ", "readme.txt", "noext", ".ogz" })
        testsupport::writefile(tmp.file(std::string("maps/") + f), "x");
    mkdir(tmp.file("maps/folder.ogz").c_str(), 0777);

    // Extensions match without regard to case and are removed from the names, so Big.OGZ appears
    // as Big. ".ogz" has nothing before its dot and is listed only when no filter applies. Null
    // and "*" both list everything with full names.
    struct { const char *ext; std::vector<std::string> names; } cases[] = {
        { "ogz", { "Big", "dust", "folder" } },
        { "txt", { "readme" } },
        { nullptr, { ".ogz", "Big.OGZ", "dust.ogz", "folder.ogz", "noext", "readme.txt" } },
        { "*", { ".ogz", "Big.OGZ", "dust.ogz", "folder.ogz", "noext", "readme.txt" } },
    };
    for(const auto &c : cases)
    {
        vector<char *> files;
        EXPECT_TRUE(listdir(tmp.file("maps").c_str(), false, c.ext, files));
        std::vector<std::string> names;
        loopv(files) names.push_back(files[i]);
        // listdir adds heap-allocated names that the caller owns; they are freed once copied into
        // names.
        files.deletearrays();
        // Directory order is unspecified, so sorting comes before comparing; capitals sort ahead
        // of small letters, which puts Big first.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << (c.ext ? c.ext : "(none)");
    }

    vector<char *> files;
    EXPECT_FALSE(listdir(tmp.file("missing").c_str(), false, "ogz", files));
    EXPECT_EQ(files.length(), 0);
}

TEST(ListDir, RelativeToTheWorkingDirectory)
{
    testsupport::tempdir tmp;
    mkdir(tmp.file("data").c_str(), 0777);
    mkdir(tmp.file("data/base").c_str(), 0777);
    testsupport::writefile(tmp.file("data/base/dust.ogz"), "x");
    // Declared after tmp, so it is destroyed first and the process has left the folder before tmp
    // goes.
    workingdir cwd(tmp.path);
    vector<char *> files;
    EXPECT_TRUE(listdir("data/base", true, "ogz", files));
    ASSERT_EQ(files.length(), 1);
    EXPECT_STREQ(files[0], "dust");
    files.deletearrays();
}
