// The demo map drawn from a few places inside its rooms with the depth-only
// pass before the colour pass and without it, with each array's batches
// drawn at once instead of one list for the pass, and from the arrays'
// memory copies instead of buffer objects: the same picture within a small
// tolerance per channel each time, and a picture with something in it.
#include "geomfixture.h"
#include "rendercull.h"
#include "renderva.h"
#include "worldio.h"
#include "mapfile.h"
#include "demomap.h"

namespace
{
    using namespace geomtest;

    struct demomap : geomfixture
    {
        bool loaddemo() { return loaddemomap(); }

        // The frame drawn with a variable set to value (it is left so).
        std::vector<unsigned char> drawnwith(int &var, int value)
        {
            var = value;
            draw();
            return frame();
        }
    };

    // Pixels that differ by more than 2 in a channel.
    int differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
    {
        int n = 0;
        for(size_t i = 0; i < a.size(); i++) if(abs(int(a[i]) - int(b[i])) > 2) n++;
        return n;
    }

    TEST_F(demomap, rendersthesamewithandwithoutthedepthpass)
    {
        ASSERT_TRUE(loaddemo());
        int oldzpass = zpass;
        struct { vec o; float yaw, pitch; } views[] = {
            { vec(400, 320, 560), 0, 0 }, { vec(400, 600, 600), 90, -20 }, { vec(650, 500, 580), 200, -10 },
        };
        for(const auto &v : views)
        {
            place(v.o, v.yaw, v.pitch);
            std::vector<unsigned char> without = drawnwith(zpass, 0);
            std::vector<unsigned char> with = drawnwith(zpass, 1);
            int lit = 0;
            for(unsigned char c : without) if(c > 16) lit++;
            // The map is lit, so faces that meet differ in colour: a pixel
            // on such a seam may fall to the other face in one of the two
            // pictures. A thousandth of the pixels allows for that, not for
            // a wrong depth pass.
            EXPECT_LE(differing(with, without), int(with.size() / 3000))
                << path() << " from " << v.o.x << " " << v.o.y << " " << v.o.z;
            EXPECT_GT(lit, int(with.size() / 4)) << "the view shows the map's faces";
            EXPECT_GT(vtris, 0);
        }
        zpass = oldzpass;
    }

    // The driver workaround that lays down depth per run of slots of one
    // shader kind changes how the depth pass is drawn, not what it writes.
    TEST_F(demomap, rendersthesamewiththedepthpasssplitbyshaderkind)
    {
        ASSERT_TRUE(loaddemo());
        int oldzpass = zpass, oldbug = apple_glsldepth_bug;
        zpass = 1;
        place(vec(400, 600, 600), 90, -20);
        std::vector<unsigned char> whole = drawnwith(apple_glsldepth_bug, 0);
        std::vector<unsigned char> split = drawnwith(apple_glsldepth_bug, 1);
        zpass = oldzpass;
        apple_glsldepth_bug = oldbug;
        EXPECT_EQ(differing(whole, split), 0) << path();
        EXPECT_GT(vtris, 0);
    }

    TEST_F(demomap, rendersthesamebatchedornotandfromthememorycopies)
    {
        ASSERT_TRUE(loaddemo());
        place(vec(400, 600, 600), 90, -20);
        draw();
        std::vector<unsigned char> reference = frame();
        int batches = gbatches;

        int oldbatch = batchgeom;
        batchgeom = 0;
        draw();
        std::vector<unsigned char> unbatched = frame();
        int unbatchedbatches = gbatches;
        batchgeom = oldbatch;
        EXPECT_EQ(differing(reference, unbatched), 0) << path();
        EXPECT_GE(unbatchedbatches, batches) << "drawing each array at once cannot merge more";

        bool oldvbo = hasVBO;
        hasVBO = false;
        allchanged(false);
        draw();
        std::vector<unsigned char> copies = frame();
        hasVBO = oldvbo;
        allchanged(false);
        EXPECT_EQ(differing(reference, copies), 0) << path();
    }
}
