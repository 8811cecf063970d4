// Archives a script mounts come from the data tree or the home directory
// only (an absolute path or one climbing out is refused), and the script
// file reader finds a mounted file whichever separators its name uses.
#include "hardening.h"

namespace
{
    struct confinement : hardening
    {
        testsupport::tempdir outside;

        // A zip at dir/name holding data/pack/<file> with the text.
        static void makezip(const std::string &dir, const std::string &name, const std::string &file, const std::string &text)
        {
            testsupport::shell("mkdir -p '" + dir + "/stage/data/pack'");
            testsupport::writefile(dir + "/stage/data/pack/" + file, text);
            testsupport::shell("cd '" + dir + "/stage' && zip -q -X -r '../" + name + "' data && rm -rf '" + dir + "/stage'");
            ASSERT_TRUE(testsupport::fileexists(dir + "/" + name));
        }

        void TearDown() override
        {
            capturestdout([] { removezip("good.zip"); removezip(nullptr); });
            hardening::TearDown();
        }
    };

    TEST_F(confinement, archivesoutsidethedatatreeandhomearenotmounted)
    {
        makezip(outside.path, "evil.zip", "secret.txt", "SECRET");
        for(const std::string &name : { outside.file("evil.zip"), "../../../../../../../../.." + outside.file("evil.zip") })
        {
            SCOPED_TRACE(name);
            printed.clear();
            eval("CAPI.addzip('" + name + "')");
            EXPECT_NE(printed.find("refusing to add zip"), std::string::npos) << printed;
            EXPECT_EQ(eval("return tostring(CAPI.readfile('pack/secret.txt'))"), "nil");
            capturestdout([&] { removezip(name.c_str()); });
        }
    }

    TEST_F(confinement, mountedfilesarefoundbyeitherseparator)
    {
        makezip(home.path, "good.zip", "ok.txt", "inside the archive");
        eval("CAPI.addzip('good.zip')");
        EXPECT_EQ(eval("return CAPI.readfile('pack\\\\ok.txt')"), "inside the archive");
        EXPECT_EQ(eval("return CAPI.readfile('pack/ok.txt')"), "inside the archive");
    }
}
