// The fixture of the headless vertex-array tests: each test starts from an
// empty world with the build settings at their defaults and leaves a solid
// start-up world without arrays behind.
#ifndef KORVEX_TEST_VAFIXTURE_H
#define KORVEX_TEST_VAFIXTURE_H

#include <gtest/gtest.h>

#include "vaworlds.h"
#include "vslot.h"
#include "renderdata.h"
#include "vtxarray.h"
#include "octa.h"

namespace vaworlds
{
    struct vatest : ::testing::Test
    {
        void SetUp() override
        {
            defaults();
            emptyworld(10);
        }

        void TearDown() override
        {
            emptyworld(10);
            freeocta(worldroot);
            worldroot = newcubes(F_SOLID, MAT_AIR);
            defaults();
        }

        static void defaults()
        {
            filltjoints = 1;
            vacubemax = 512;
            vacubesize = 128;
            vacubemin = 128;
            maxvbosize = 1 << 14;
        }

        // The arrays of the world as it stands now.
        static totals build()
        {
            allchanged(false);
            return count();
        }

        // A lone 16-cube at (512, 256, 128), away from every side of a world
        // of 1024, built: the array of root cube 1 that holds it.
        static vtxarray *lonecube()
        {
            solid(512, 256, 128, 16);
            allchanged(false);
            return arrayat(ivec(512, 0, 0), 512);
        }

        // Texture slots 0..n-1 of one variant each, as a map's texture
        // commands make them; faces of other indices use the default slot.
        static void makeslots(int n)
        {
            while(vslots.length() < n)
            {
                Slot *s = new Slot(slots.length());
                slots.add(s);
                VSlot *v = new VSlot(s, vslots.length());
                s->variants = v;
                vslots.add(v);
            }
        }

        // The one array of a given box, or null.
        static vtxarray *arrayat(const ivec &o, int size)
        {
            loopv(valist) if(valist[i]->o == o && valist[i]->size == size) return valist[i];
            return nullptr;
        }
    };
}

#endif
