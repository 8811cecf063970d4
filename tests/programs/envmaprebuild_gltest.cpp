// A world rebuild with an environment-map entity, in the real client
// program: it renders the map and the program goes on to quit as asked.
#include "testsupport.h"

#include <gtest/gtest.h>

namespace
{
    std::string script(const testsupport::tempdir &dir, const std::string &body)
    {
        std::string file = dir.file("start.lua");
        testsupport::writefile(file, body + "\n");
        return file;
    }
}

TEST(Rebuild, AWorldWithAnEnvironmentMapEntityRebuildsAndQuits)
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
}
