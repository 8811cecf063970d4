/*
 * Checks what the logger prints, and how it keeps its threshold and indent, by capturing standard
 * output around each call. Both values are globals shared by the whole program, so the fixture
 * saves them, sets a known start and puts them back. A message passes the threshold, is cut to its
 * maximum length, split into lines, and given indent and prefix on each line. Scope objects raise
 * the indent while they live, and setlevel changes the threshold by name or by number.
 */
#include "cube.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>

namespace
{
    // Every test starts at the program's default threshold with no open scope.
    struct LoggerTest : ::testing::Test
    {
        // Saved when the fixture is constructed, which comes before SetUp overwrites the global.
        int savedlevel = logger::current_level;
        int savedindent = logger::current_indent;
        void SetUp() override { logger::current_level = logger::WARNING; logger::current_indent = 0; }
        void TearDown() override { logger::current_level = savedlevel; logger::current_indent = savedindent; }
    };

    std::string logged(int level, const char *text)
    {
        // The text goes in as an argument, not as the format, so percent signs in it must come out
        // as they are.
        return capturestdout([&] { logger::log(level, "%s", text); });
    }
}

TEST_F(LoggerTest, WritesOnlyAtOrAboveThresholdWithLevelPrefix)
{
    // An empty expectation means nothing may be printed. Numbers outside the levels are clamped:
    // -7 counts as INFO, the lowest, and so stays below WARNING, while 99 counts as OFF, the
    // highest, and prints even at threshold OFF.
    struct { int threshold, level; const char *expected; } cases[] = {
        { logger::WARNING, logger::INFO, "" },
        { logger::WARNING, logger::DEBUG, "" },
        { logger::WARNING, logger::WARNING, "[[WARNING]] - x\n" },
        { logger::WARNING, logger::ERROR, "[[ERROR]] - x\n" },
        { logger::WARNING, logger::INIT, "[[INIT]] - x\n" },
        { logger::INFO, logger::INFO, "[[INFO]] - x\n" },
        { logger::OFF, logger::ERROR, "" },
        // Scripts may pass any number: it counts as the nearest level.
        { logger::INFO, -7, "[[INFO]] - x\n" },
        { logger::WARNING, -7, "" },
        { logger::INFO, 99, "[[OFF]] - x\n" },
        { logger::OFF, 1000000, "[[OFF]] - x\n" },
    };
    for(auto &c : cases)
    {
        logger::current_level = c.threshold;
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " level " << c.level);
        EXPECT_EQ(logged(c.level, "x\n"), c.expected);
        // should_log must agree with what log really prints, clamped numbers included, since
        // callers can use it to decide beforehand.
        EXPECT_EQ(logger::should_log(c.level), c.expected[0] != '\0');
    }
}

TEST_F(LoggerTest, MessagesPassThroughUnchanged)
{
    // "\r\n" endings stay, and the text is never interpreted a second time.
    EXPECT_EQ(logged(logger::WARNING, "100% sure %d %s %n\n"), "[[WARNING]] - 100% sure %d %s %n\n");
    EXPECT_EQ(logged(logger::ERROR, "Registering Lua function: x\r\n"), "[[ERROR]] - Registering Lua function: x\r\n");
    EXPECT_EQ(capturestdout([] { logger::log(logger::INIT, "%d-%s\n", 42, "a"); }), "[[INIT]] - 42-a\n");
}

// Whatever its caller ended it with, a message is one line with one line
// end, so the next message starts a line of its own; the caller's "\r\n"
// is kept. Each line of a message of several gets the indent and prefix.
TEST_F(LoggerTest, EachMessageIsOneIndentedLineWhateverItsCallerEndedItWith)
{
    // Extra line ends at the end of the text are dropped, but an empty line in the middle stays
    // and gets its own prefix. A lone "\r" at the end is completed to "\r\n", and an empty text
    // still gives one line.
    struct { const char *text, *expected; } cases[] =
    {
        { "no line end", "    [[WARNING]] - no line end\n" },
        { "one\n", "    [[WARNING]] - one\n" },
        { "kept\r\n", "    [[WARNING]] - kept\r\n" },
        { "doubled\n\n", "    [[WARNING]] - doubled\n" },
        { "doubled\r\n\n", "    [[WARNING]] - doubled\r\n" },
        { "carriage return\r", "    [[WARNING]] - carriage return\r\n" },
        { "", "    [[WARNING]] - \n" },
        { "\n", "    [[WARNING]] - \n" },
        { "first\nsecond", "    [[WARNING]] - first\n    [[WARNING]] - second\n" },
        { "first\r\n\r\nthird\r\n", "    [[WARNING]] - first\r\n    [[WARNING]] - \r\n    [[WARNING]] - third\r\n" },
    };
    logger::current_indent = 1;
    for(auto &c : cases)
    {
        std::string out = capturestdout([&] {
            logger::log(logger::WARNING, "%s", c.text);
            // The second message shows that the first one ended its line: it must start with its
            // own indent and prefix.
            logger::log(logger::WARNING, "next\n");
        });
        EXPECT_EQ(out, std::string(c.expected) + "    [[WARNING]] - next\n") << c.text;
    }
}

TEST_F(LoggerTest, LongMessageIsCutTo4095Characters)
{
    std::string text(5000, 'a');
    // Index 4094 is the 4095th character, the last one kept. The b marks the cut exactly, and the
    // line end is added after it, outside the limit.
    text[4094] = 'b';
    EXPECT_EQ(logged(logger::WARNING, text.c_str()), "[[WARNING]] - " + std::string(4094, 'a') + "b\n");
}

TEST_F(LoggerTest, OpenScopesIndentByFourSpacesEach)
{
    logger::current_level = logger::DEBUG;
    std::string out = capturestdout([] {
        logger::log(logger::DEBUG, "top\n");
        // The scope opens after "top" was printed, so the indent starts with the next message. It
        // closes at the end of the lambda, which is why the indent is 0 again below.
        logger::logindent outer(logger::DEBUG);
        logger::log(logger::DEBUG, "one\n");
        {
            logger::logindent inner(logger::DEBUG);
            logger::log(logger::DEBUG, "two\n");
        }
        // The inner scope has closed, so one level of four spaces remains. The indent applies to
        // each message whatever its level.
        logger::log(logger::WARNING, "back\n");
    });
    EXPECT_EQ(out, "[[DEBUG]] - top\n"
                   "    [[DEBUG]] - one\n"
                   "        [[DEBUG]] - two\n"
                   "    [[WARNING]] - back\n");
    EXPECT_EQ(logger::current_indent, 0);
}

TEST_F(LoggerTest, ScopeBelowThresholdLeavesIndentAlone)
{
    logger::current_indent = 1;
    {
        logger::logindent quiet(logger::INFO);
        // done records whether this scope raised the indent, and the destructor has to go by it
        // rather than by the threshold of the moment.
        EXPECT_FALSE(quiet.done);
        EXPECT_EQ(logger::current_indent, 1);
        // Raising the threshold inside a raised scope must not unbalance it.
        logger::current_level = logger::DEBUG;
        logger::logindent loud(logger::DEBUG);
        EXPECT_TRUE(loud.done);
        EXPECT_EQ(logger::current_indent, 2);
        // Both scopes now end at threshold OFF. loud must still take back its step and quiet must
        // take back none: 2 goes to 1, not to 2 or 0.
        logger::current_level = logger::OFF;
    }
    EXPECT_EQ(logger::current_indent, 1);
}

TEST_F(LoggerTest, SetLevelByNameIsCaseSensitive)
{
    EXPECT_EQ(capturestdout([] { logger::setlevel("ERROR"); }), "<<< setting loglevel to ERROR >>>\n");
    EXPECT_EQ(logger::current_level, logger::ERROR);

    // An unknown name prints an error and then falls back to INFO. The error is visible because
    // the threshold is ERROR at this point.
    EXPECT_EQ(capturestdout([] { logger::setlevel("error"); }),
              "[[ERROR]] - no such loglevel: error\n"
              "<<< setting loglevel to INFO >>>\n");
    EXPECT_EQ(logger::current_level, logger::INFO);

    // A null name is treated like an unknown empty one: the same fallback, with nothing after the
    // colon.
    EXPECT_EQ(capturestdout([] { logger::setlevel((const char *)nullptr); }),
              "[[ERROR]] - no such loglevel: \n"
              "<<< setting loglevel to INFO >>>\n");
}

TEST_F(LoggerTest, EveryLevelNameSelectsItsNumber)
{
    for(int i = 0; i < logger::LEVELNUM; i++)
    {
        EXPECT_EQ(logger::name_to_num(logger::names[i]), i);
        // The announcement appears whatever the previous level was.
        logger::current_level = logger::OFF;
        // Set by number, with the threshold at OFF beforehand, so the announcement cannot depend
        // on the old level letting it through.
        EXPECT_EQ(capturestdout([&] { logger::setlevel(i); }),
                  std::string("<<< setting loglevel to ") + logger::names[i] + " >>>\n");
        EXPECT_EQ(logger::current_level, i);
    }
}

TEST_F(LoggerTest, SetLevelRefusesNumbersOutsideTheLevels)
{
    // LEVELNUM is the first number past the last level. Unlike an unknown name, a bad number
    // leaves the threshold as it was.
    for(int bad : { -1, int(logger::LEVELNUM), 100, INT_MIN })
    {
        logger::current_level = logger::WARNING;
        EXPECT_EQ(capturestdout([&] { logger::setlevel(bad); }),
                  "[[ERROR]] - no such loglevel: " + std::to_string(bad) + "\n");
        EXPECT_EQ(logger::current_level, logger::WARNING);
    }
}
