// The Linux file-system layer: engine paths with backslashes reach the real
// files, directories are not files, and the documents folder follows the
// XDG user directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform.h"
#include "lookupstate.h"
#include "testsupport.h"

TEST(PlatformFiles, BackslashPathsReachTheFiles)
{
    testsupport::tempdir tmp;
    std::string dir = enginepath(tmp.file("sub"));
    EXPECT_FALSE(platform::exists(dir.c_str()));
    EXPECT_TRUE(platform::makedirectory(dir.c_str()));
    EXPECT_FALSE(platform::makedirectory(dir.c_str())) << "exists already";
    EXPECT_TRUE(platform::isdirectory(dir.c_str()));

    std::string file = dir + "\\f.txt";
    FILE *f = platform::openfile(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("abc", f);
    fclose(f);
    // Linux allows a backslash inside a file name, so reading through the native path proves that
    // the separators were converted.
    EXPECT_EQ(testsupport::readfile(tmp.file("sub/f.txt")), "abc");
    EXPECT_TRUE(platform::exists(file.c_str()));
    EXPECT_FALSE(platform::isdirectory(file.c_str()));
    EXPECT_EQ(platform::openfile(dir.c_str(), "r"), nullptr) << "a directory does not open as a file";

    long long mtime = 0;
    EXPECT_TRUE(platform::modificationtime(file.c_str(), mtime));
    EXPECT_GT(mtime, 1000000000LL);
    EXPECT_FALSE(platform::modificationtime((dir + "\\none").c_str(), mtime));

    testsupport::writefile(tmp.file("sub/g.txt"), "old");
    EXPECT_TRUE(platform::renamefile(file.c_str(), (dir + "\\g.txt").c_str()));
    EXPECT_EQ(testsupport::readfile(tmp.file("sub/g.txt")), "abc") << "the target is replaced";
    EXPECT_FALSE(platform::exists(file.c_str()));

    EXPECT_TRUE(platform::removefile((dir + "\\g.txt").c_str()));
    EXPECT_FALSE(platform::removefile((dir + "\\g.txt").c_str()));
    EXPECT_FALSE(platform::exists(""));

    char small[4];
    // The converted path needs 6 characters with its terminator and the buffer holds 4; null is
    // returned instead of a shortened path.
    EXPECT_EQ(platform::nativepath("a\\b\\c", small, sizeof(small)), nullptr) << "does not fit";
    std::string huge(5000, 'x');
    EXPECT_EQ(platform::openfile(huge.c_str(), "r"), nullptr);
}

TEST(PlatformFiles, ListsEntriesWithTheirKind)
{
    testsupport::tempdir tmp;
    mkdir(tmp.file("d").c_str(), 0777);
    testsupport::writefile(tmp.file("f"), "");
    symlink(tmp.file("d").c_str(), tmp.file("link").c_str());
    std::map<std::string, bool> found;
    // The lambda captures nothing, so it reaches the map through the data pointer, which
    // listdirectory hands back as the last argument of each call.
    auto add = [](const char *name, bool isdir, void *data) { (*(std::map<std::string, bool> *)data)[name] = isdir; };
    EXPECT_TRUE(platform::listdirectory(enginepath(tmp.path).c_str(), add, &found));
    // The link counts as a directory because its target is one. Comparing whole maps also shows
    // that "." and ".." are not reported.
    std::map<std::string, bool> expected = { { "d", true }, { "f", false }, { "link", true } };
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(platform::listdirectory(enginepath(tmp.file("none")).c_str(), add, &found));
}

namespace
{
    // Sets the variables for one case and puts the old values back.
    struct environment
    {
        // The flag tells a variable that was unset from one that was empty, since the two are
        // restored differently.
        std::map<std::string, std::pair<bool, std::string>> saved;

        // A null value unsets the variable. Only the first call for a name records the old value,
        // so setting it twice still restores the original.
        void set(const std::string &name, const char *value)
        {
            if(!saved.count(name))
            {
                const char *old = getenv(name.c_str());
                saved[name] = { old != nullptr, old ? old : "" };
            }
            if(value) setenv(name.c_str(), value, 1); else unsetenv(name.c_str());
        }
        ~environment()
        {
            for(auto &s : saved)
            {
                if(s.second.first) setenv(s.first.c_str(), s.second.second.c_str(), 1);
                else unsetenv(s.first.c_str());
            }
        }
    };
}

TEST(PlatformFiles, DocumentsFolderFollowsTheUserDirs)
{
    testsupport::tempdir tmp;
    const std::string home = tmp.file("home");
    // The search goes from XDG_DOCUMENTS_DIR to user-dirs.dirs, in XDG_CONFIG_HOME or else in
    // .config under the home, and ends at Documents in the home. A value counts only when absolute
    // or starting with $HOME, so "docs" is passed over. A trailing slash is dropped, and an
    // escaped quote becomes a plain one. A line without its closing quote is ignored.
    struct { const char *what, *envdocs, *configfile; bool confighome; std::string expected; } cases[] = {
        { "variable", "/srv/docs/", nullptr, false, "/srv/docs" },
        { "relative variable ignored", "docs", nullptr, false, home + "/Documents" },
        { "user-dirs with $HOME", nullptr, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, home + "/Dokumente" },
        { "user-dirs absolute", nullptr, "  XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n", false, "/data/My \"Docs\"" },
        { "user-dirs in XDG_CONFIG_HOME", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n", true, home + "/Elsewhere" },
        { "user-dirs without the line", nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", false, home + "/Documents" },
        { "user-dirs relative value", nullptr, "XDG_DOCUMENTS_DIR=\"Docs\"\n", false, home + "/Documents" },
        { "user-dirs unterminated", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", false, home + "/Documents" },
        { "no user-dirs", nullptr, nullptr, false, home + "/Documents" },
    };
    for(const auto &c : cases)
    {
        // Both folders are rebuilt for each case, or a user-dirs file from an earlier one would
        // still be found.
        testsupport::shell("rm -rf '" + home + "' '" + tmp.file("config") + "' && mkdir -p '" + home + "/.config' '" + tmp.file("config") + "'");
        if(c.configfile) testsupport::writefile(c.confighome ? tmp.file("config/user-dirs.dirs") : home + "/.config/user-dirs.dirs", c.configfile);
        // Lives for one pass of the loop, so the variables are back before the next case starts.
        environment env;
        env.set("HOME", home.c_str());
        env.set("XDG_DOCUMENTS_DIR", c.envdocs);
        // The temporary string behind c_str() lasts until the end of this statement, and setenv
        // copies the value.
        env.set("XDG_CONFIG_HOME", c.confighome ? tmp.file("config").c_str() : nullptr);
        char buf[4096];
        ASSERT_TRUE(platform::documentsfolder(buf, sizeof(buf))) << c.what;
        EXPECT_EQ(std::string(buf), c.expected) << c.what;
        // The shortest expected result, "/srv/docs", has 9 characters, so none fits in 4.
        char tiny[4];
        EXPECT_FALSE(platform::documentsfolder(tiny, sizeof(tiny))) << c.what << ": does not fit";
    }
}
