// What a user who reaches a part that is not built yet is told, by the real
// client program: each script command, option and key that ends in a
// stand-in puts one warning line on the console, "command: not built yet
// (part)", the part named as the README's "What it does not do" list names
// it; the console writes it on to standard output. No command reaches a
// stand-in that says so today; what once did is shown to say nothing.
#include "testsupport.h"

#include <gtest/gtest.h>

namespace
{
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

// The parts that were stand-ins once and are built now say nothing of the
// kind: a world rebuild with an environment-map entity renders its map in
// the real client, and the program goes on to quit as asked.
TEST(StandIns, ARebuildWithAnEnvironmentMapEntityRendersItsMapSilently)
{
    std::string body =
        "CAPI.echo('mark: rebuild') CAPI.recalc()\n"
        "CAPI.echo('mark: envmap') "
        "entity_classes.register('envmap_marker', 'envmap', { attr1 = 0, attr2 = 0, attr3 = 0, attr4 = 0 }, {}) "
        "entity_store.add('envmap_marker', 900, { position = '[512|512|512]' }) CAPI.recalc()\n"
        "CAPI.echo('mark: end') CAPI.quit()";
    testsupport::tempdir home, scripts;
    testsupport::runresult r = testsupport::run({ KORVEX_CLIENT_BIN, "-q" + home.path, "-x" + script(scripts, body) },
                                                60, KORVEX_SOURCE_DIR);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("mark: rebuild\nmark: envmap\nmark: end\n"), std::string::npos) << r.output;
    EXPECT_EQ(occurrences(r.output, "not built yet"), 0) << r.output;
}
