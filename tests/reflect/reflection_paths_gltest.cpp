// A reflection on the render path KORVEX_SHADERPATH names, with the
// standard shader set: a wall that rises red above the water at 500 and is
// green below it, seen level from (512, 256, 560), 256 in front of it, in
// a square window with a field of view of 90 degrees (a height h on the
// wall shows at (h - 560) / 256 of the half height above the middle).
// The main view shows red on rows 6..38 and green from row 46; the
// reflection mirrors the wall at the water (a height h shows as 1000 - h),
// so its red shows from row 41 down, and where the mirrored green would lie
// (rows 9..33) there is nothing: the part under the water is not drawn.
#include "geomfixture.h"
#include "waterview.h"
#include "rendercull.h"

namespace
{
    using namespace geomtest;

    struct reflectpaths : geomfixture
    {
        int oldfog = 0;

        void SetUp() override
        {
            geomfixture::SetUp();
            // Fog out of reach, and every cube of 64 an array of its own,
            // so that no array holds both sides of the water.
            oldfog = fog;
            fog = 1000024;
            vacubesize = 64;
            vacubemin = 1;
        }

        void TearDown() override
        {
            waterview::end();
            fog = oldfog;
            geomfixture::TearDown();
        }
    };

    bool isred(rgb c) { return c.r > 240 && c.g < 16 && c.b < 16; }
    bool isgreen(rgb c) { return c.g > 240 && c.r < 16 && c.b < 16; }
    bool isblack(rgb c) { return c.r < 16 && c.g < 16 && c.b < 16; }

    TEST_F(reflectpaths, thereflectionshowsthewallabovethewater)
    {
        const char *wanted = getenv("KORVEX_SHADERPATH");
        if(wanted && atoi(wanted) == 1)
        {
            ASSERT_TRUE(shaderenv::glslpath()) << "the GLSL path was asked for";
        }
        flatslot(1, { 255, 0, 0 });
        flatslot(2, { 0, 255, 0 });
        for(int x = 256; x < 768; x += 64)
        {
            for(int z = 512; z < 768; z += 64) solid(x, 512, z, 64, 1);
            for(int z = 256; z < 448; z += 64) solid(x, 512, z, 64, 2);
        }
        allchanged(false);
        place(vec(512, 256, 560), 0);
        draw();
        EXPECT_TRUE(isred(pixel(W / 2, 20))) << path();
        EXPECT_TRUE(isgreen(pixel(W / 2, 52))) << path();

        waterview::reflection(500);
        waterview::drawmirrored();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for(int y : { 44, 52, 60 })
        {
            rgb c = pixel(W / 2, y);
            EXPECT_TRUE(isred(c)) << path() << " row " << y << ": " << c.r << " " << c.g << " " << c.b;
        }
        for(int y : { 12, 20, 30 })
        {
            rgb c = pixel(W / 2, y);
            EXPECT_TRUE(isblack(c)) << path() << " row " << y << ": " << c.r << " " << c.g << " " << c.b;
        }
    }
}
