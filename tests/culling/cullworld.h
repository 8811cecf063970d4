// The fixture of the culling tests: an empty world of 1024 whose arrays are
// cut at every 64-cube with anything in it (so each test cube is an array
// of its own), flat-coloured slots, a camera of the test's own and frames
// read back as RGB.
#ifndef KORVEX_TEST_CULLWORLD_H
#define KORVEX_TEST_CULLWORLD_H

#include "windowframe.h"
#include "glcontext.h"
#include "glcaps.h"
#include "renderer.h"
#include "renderframe.h"
#include "rendercull.h"
#include "renderpasses.h"
#include "physics.h"
#include "texture.h"
#include "shader.h"

#include <vector>

namespace cullworld
{
    using namespace vaworlds;
    const int W = glcontext::WIDTH, H = glcontext::HEIGHT;

    enum { RED = 1, GREEN = 2, BLUE = 3 };

    struct culltest : cameraworld::windowtest
    {
        int oldfog = 0, oldfogcolour = 0;

        void SetUp() override
        {
            windowtest::SetUp();
            // The frame fogs in the air as the fog distance says: out of
            // reach unless a test brings it nearer, and then to black, so
            // that what it fades keeps its hue.
            oldfog = fog;
            oldfogcolour = fogcolour;
            fog = 1000024;
            setfogcolour(0);
            vacubesize = 64;
            vacubemin = 1;
            fov = 90;
            colourslot("<culltest>", RED, 255, 0, 0);
            colourslot("<culltest>", GREEN, 0, 255, 0);
            colourslot("<culltest>", BLUE, 0, 0, 255);
        }

        void TearDown() override
        {
            fog = oldfog;
            setfogcolour(oldfogcolour);
            windowtest::TearDown();
        }

        static void setfogcolour(int colour)
        {
            if(var::cvar *v = var::get("fogcolour")) v->set(colour, true, true);
        }

        // Pixels of the frame that show a slot's colour, its own channel
        // above least and the others dark.
        static int count(const std::vector<uchar> &f, int colour, int least = 250)
        {
            int n = 0;
            loop(y, H) loop(x, W)
            {
                const uchar *p = at(f, x, y);
                bool match = true;
                loopk(3) match = match && (k == colour - 1 ? p[k] > least : p[k] < 5);
                if(match) n++;
            }
            return n;
        }

        // The same, faded by the fog or not.
        static int tinted(const std::vector<uchar> &f, int colour) { return count(f, colour, 8); }

        // The array whose cube is exactly this one.
        static vtxarray *arrayof(int x, int y, int z, int size = 64) { return arrayat(ivec(x, y, z), size); }
    };
}

#endif
