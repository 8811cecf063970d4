// dumplms: each page is a PNG file in the home directory that pngcheck
// accepts, of the page's size and kind of texel.
#include <gtest/gtest.h>

#include "lighting.h"
#include "lightmap.h"
#include "stream.h"
#include "testsupport.h"

namespace
{
    TEST(dumplms, eachpageisapngfileinthehomedirectory)
    {
        testsupport::tempdir home;
        sethomedir(home.path.c_str());
        resetlightmaps(true);
        LightMap &colour = newlightmap(LM_DIFFUSE, true);
        loopi(colour.datasize()) colour.data[i] = uchar(i * 13);
        newlightmap(LM_DIFFUSE | LM_ALPHA, true);
        dumplms();
        // No map is loaded, so the map's part of the names is empty.
        const char *names[] = { "lightmap__0.png", "lightmap__1.png" };
        for(const char *name : names)
        {
            std::string file = home.file(name);
            ASSERT_TRUE(testsupport::fileexists(file)) << name;
            testsupport::runresult check = testsupport::shell("pngcheck -v '" + file + "'");
            EXPECT_EQ(check.status, 0) << check.output;
            EXPECT_NE(check.output.find("512 x 512"), std::string::npos) << check.output;
        }
        EXPECT_NE(testsupport::shell("pngcheck -v '" + home.file(names[1]) + "'").output.find("RGB+alpha"),
                  std::string::npos);
        resetlightmaps(true);
        homedir[0] = '\0';
    }
}
