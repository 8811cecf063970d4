// What a user who reaches a part that is not built yet is told, by the real
// client program: each script command, option and key that ends in a
// stand-in puts one warning line on the console, "command: not built yet
// (part)", the part named as the README's "What it does not do" list names
// it; the console writes it on to standard output.
#include "testsupport.h"

#include <gtest/gtest.h>

namespace
{
    std::string notice(const std::string &command, const std::string &part)
    {
        return command + ": not built yet (" + part + ")\n";
    }

    int occurrences(const std::string &text, const std::string &part)
    {
        int n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }

    std::string script(const testsupport::tempdir &dir, const std::string &body)
    {
        std::string file = dir.file("start.lua");
        testsupport::writefile(file, body + "\n");
        return file;
    }
}

// Each command is called after a marker line of its own: the line after
// the marker is the command's notice, and it comes once.
TEST(StandIns, EachCommandThatReachesOneSaysThePartIsNotBuiltYet)
{
    struct { const char *call; std::string expected; } cases[] =
    {
        // A world rebuild with an environment-map entity in the world.
        { "entity_classes.register('envmap_marker', 'envmap', { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 }, {}) "
          "entity_store.add('envmap_marker', 900, { position = '[512|512|512]' }) CAPI.recalc()",
          notice("genenvmaps", "environment maps") },
    };
    std::string body = "CAPI.echo('mark: rebuild') CAPI.recalc()\n";
    for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
        body += "CAPI.echo('mark: " + std::to_string(i) + "') " + cases[i].call + "\n";
    body += "CAPI.echo('mark: end') CAPI.quit()";

    testsupport::tempdir home, scripts;
    testsupport::runresult r = testsupport::run({ KORVEX_CLIENT_BIN, "-q" + home.path, "-x" + script(scripts, body) },
                                                60, KORVEX_SOURCE_DIR);
    ASSERT_EQ(r.status, 0) << r.output;
    for(size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        std::string mark = "mark: " + std::to_string(i) + "\n";
        EXPECT_NE(r.output.find(mark + cases[i].expected + "mark: "), std::string::npos) << cases[i].call << "\n" << r.output;
        EXPECT_EQ(occurrences(r.output, cases[i].expected), 1) << cases[i].call;
    }
    // A rebuild of a world without environment-map entities has nothing to
    // say.
    EXPECT_NE(r.output.find("mark: rebuild\nmark: 0\n"), std::string::npos) << r.output;
}
