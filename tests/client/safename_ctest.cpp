// The check that keeps names from scripts and peers inside their folder.
#include "safename.h"

#include <gtest/gtest.h>

// Runs each name through saferelativename and compares the verdict, with the name itself labelling
// a failure. Two dots count only as a whole component between slashes of either kind:
// "..name/x..y" passes, "a\..\b" does not. A drive prefix is refused even without a slash.
TEST(SafeRelativeName, RefusesAbsoluteNamesAndParentComponents)
{
    struct namecase { const char *name; bool safe; };
    const namecase cases[] =
    {
        { "config.lua", true },
        { "screenshots/shot.png", true },
        { "a\\b\\c.wav", true },
        { "..name/x..y", true },
        { "./here.lua", true },
        { "", false },
        { "..", false },
        { "../escape.lua", false },
        { "a/../../b", false },
        { "a/..", false },
        { "a\\..\\b", false },
        { "a//..//b", false },
        { "/etc/passwd", false },
        { "\\root", false },
        { "C:\\windows", false },
        { "c:relative", false },
    };
    for(const namecase &c : cases) EXPECT_EQ(saferelativename(c.name), c.safe) << c.name;
    EXPECT_FALSE(saferelativename(nullptr));
}
