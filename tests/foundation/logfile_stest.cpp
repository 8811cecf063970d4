#include "cube.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
    // Writes go to the home directory: point it at a scratch folder.
    struct LogFileTest : ::testing::Test
    {
        testsupport::tempdir dir;
        string savedhome;
        void SetUp() override
        {
            copystring(savedhome, homedir);
            ASSERT_NE(sethomedir(dir.path.c_str()), nullptr);
        }
        void TearDown() override
        {
            setlogfile(nullptr);
            copystring(homedir, savedhome);
        }
    };
}

TEST_F(LogFileTest, LinesGoToTheNamedFile)
{
    setlogfile("game.log");
    std::string out = capturestdout([] {
        logoutf("first %d", 1);
        logoutf("%s", "100% kept");
    });
    EXPECT_EQ(out, "");
    // Line-buffered: each line is in the file as soon as it is written.
    EXPECT_EQ(testsupport::readfile(dir.file("game.log")), "first 1\n100% kept\n");

    setlogfile("second.log");
    logoutf("next");
    setlogfile(nullptr);
    EXPECT_EQ(testsupport::readfile(dir.file("game.log")), "first 1\n100% kept\n");
    EXPECT_EQ(testsupport::readfile(dir.file("second.log")), "next\n");
}

TEST_F(LogFileTest, StandardOutputWithoutOrInPlaceOfAFile)
{
    std::string out = capturestdout([] {
        setlogfile(nullptr);
        logoutf("a");
        setlogfile("");
        logoutf("b");
    });
    EXPECT_EQ(out, "a\nb\n");

    // A folder of that name cannot be opened for writing.
    ASSERT_EQ(mkdir(dir.file("taken.log").c_str(), 0755), 0);
    out = capturestdout([] {
        setlogfile("taken.log");
        logoutf("c %s", "d");
    });
    EXPECT_EQ(out, "c d\n");
}

// The console's lines reach the log through here, many of them ending in
// "\r\n" already: each is one line, its own line end kept and never doubled,
// however long it is.
TEST_F(LogFileTest, EachTextIsOneLineWithItsOwnLineEndKept)
{
    std::string longtext(3000, 'x');
    struct { std::string text, expected; } cases[] =
    {
        { "plain", "plain\n" },
        { "unix\n", "unix\n" },
        { "windows\r\n", "windows\r\n" },
        { "doubled\r\n\n", "doubled\r\n" },
        { "", "\n" },
        // One line: a line feed inside it came from outside the program.
        { "inner\nlines", "inner\\x0alines\n" },
        { longtext + "\r\n", longtext + "\r\n" },
        { longtext, longtext + "\n" },
    };
    for(auto &c : cases)
    {
        std::string out = capturestdout([&] {
            setlogfile(nullptr);
            logoutf("%s", c.text.c_str());
            logoutf("next");
        });
        EXPECT_EQ(out, c.expected + "next\n") << c.text.substr(0, 40);
    }
}
