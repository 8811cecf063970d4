// The normal-map converters read their source images from any path (an
// absolute one, or one climbing out of the data tree) and copied them into
// the home directory. Their reads are confined as texture loading is.
#include "hardening.h"

namespace
{
    // A one-pixel 24-bit BMP of the colour (r, g, b).
    std::string onepixelbmp(int r, int g, int b)
    {
        std::string d;
        auto u16 = [&](int v) { d.push_back(char(v & 0xFF)); d.push_back(char((v >> 8) & 0xFF)); };
        auto u32 = [&](int v) { u16(v & 0xFFFF); u16((v >> 16) & 0xFFFF); };
        d += "BM";
        u32(58); u32(0); u32(54);
        u32(40); u32(1); u32(1); u16(1); u16(24); u32(0); u32(4); u32(2835); u32(2835); u32(0); u32(0);
        d.push_back(char(b)); d.push_back(char(g)); d.push_back(char(r)); d.push_back(0);
        return d;
    }

    struct images : hardening
    {
        testsupport::tempdir outside;

        void SetUp() override
        {
            hardening::SetUp();
            testsupport::writefile(outside.file("private.bmp"), onepixelbmp(10, 20, 30));
            testsupport::writefile(homefile("normal.bmp"), onepixelbmp(10, 20, 30));
        }
    };

    TEST_F(images, sourcesoutsidethedatatreeandhomearenotread)
    {
        std::string outsidename = outside.file("private.bmp");
        for(const std::string &name : { outsidename, "../../../../../../../../.." + outsidename })
        {
            SCOPED_TRACE(name);
            printed.clear();
            eval("CAPI.flipnormalmapy('copied.bmp', '" + name + "')");
            EXPECT_FALSE(testsupport::fileexists(homefile("copied.bmp")));
            EXPECT_NE(printed.find("leaves the data tree"), std::string::npos) << printed;
            std::string before = testsupport::readfile(homefile("normal.bmp"));
            eval("CAPI.mergenormalmaps('" + name + "', 'normal.bmp')");
            EXPECT_EQ(testsupport::readfile(homefile("normal.bmp")), before);
        }
    }

    TEST_F(images, sourcesinthehomedirectorystillconvert)
    {
        eval("CAPI.flipnormalmapy('flipped.bmp', 'normal.bmp')");
        std::string out = testsupport::readfile(homefile("flipped.bmp"));
        ASSERT_GE(out.size(), 57u);
        // Green 20 becomes 255 - 20; BMP keeps blue, green, red.
        EXPECT_EQ(uchar(out[54]), 30);
        EXPECT_EQ(uchar(out[55]), 235);
        EXPECT_EQ(uchar(out[56]), 10);
    }
}
