// What the frame tests share: a world fixture with a camera of the test's
// own in place of camera1 (and the field of view restored afterwards), and
// texture slots of one flat colour each.
#ifndef KORVEX_TEST_CAMERAWORLD_H
#define KORVEX_TEST_CAMERAWORLD_H

#include "vafixture.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "texture.h"
#include "localplayer.h"

namespace cameraworld
{
    // The smallest rectangle of pixels that holds every one matching; with
    // none, max below min.
    struct extent { int minx, maxx, miny, maxy; };
    template<class Match> extent pixelextent(int w, int h, Match match)
    {
        extent e = { w, -1, h, -1 };
        loop(y, h) loop(x, w) if(match(x, y))
        {
            e.minx = min(e.minx, x);
            e.maxx = max(e.maxx, x);
            e.miny = min(e.miny, y);
            e.maxy = max(e.maxy, y);
        }
        return e;
    }

    // The coloured slots are made once and kept from test to test (their
    // textures are named); they go when the program ends.
    struct slotsfreed : ::testing::Environment
    {
        void TearDown() override { clearslots(); }
    };
    inline const ::testing::Environment *const freeslots = ::testing::AddGlobalTestEnvironment(new slotsfreed);

    struct cameratest : vaworlds::vatest
    {
        dynent cam;
        dynent *oldcamera = nullptr;
        int oldfov = 0;

        void SetUp() override
        {
            vatest::SetUp();
            oldcamera = camera1;
            camera1 = &cam;
            oldfov = fov;
        }

        void TearDown() override
        {
            camera1 = oldcamera;
            fov = oldfov;
            curfov = fov;
            vatest::TearDown();
        }

        // Slot index's only image: 4 x 4 texels of one colour, named
        // "<prefix>index" and kept from test to test.
        static void colourslot(const char *prefix, int index, uchar r, uchar g, uchar b)
        {
            makeslots(index + 1);
            Slot &s = *slots[index];
            if(s.sts.length() && s.sts[0].t) return;
            ImageData img(4, 4, 3);
            loopi(16)
            {
                img.data[i * 3] = r;
                img.data[i * 3 + 1] = g;
                img.data[i * 3 + 2] = b;
            }
            defformatstring(name)("%s%d", prefix, index);
            Slot::Tex &t = s.sts.add();
            t.type = TEX_DIFFUSE;
            t.t = newtexture(nullptr, name, img, 0, false);
            copystring(t.name, name);
            s.loaded = true;
        }

        void place(const vec &o, float yaw, float pitch = 0)
        {
            cam.o = o;
            cam.yaw = yaw;
            cam.pitch = pitch;
            cam.roll = 0;
        }
    };
}

#endif
