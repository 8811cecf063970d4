// Water planes in the sets: each plane's bit says whether all its surfaces
// are hidden from the cell, the waterfalls share the last plane, the mask
// takes as many bytes as its highest set bit needs, and the heights go
// into the section. The world's vertex arrays hold no material surfaces of
// their own yet, so the test puts water surfaces into one array as the
// material code would.
#include "pvstest.h"

namespace
{
    using namespace pvstest;

    struct water : pvsfixture
    {
        static materialsurface surface(int x, int y, int z, int orient, int csize, int rsize)
        {
            materialsurface m;
            memset(&m, 0, sizeof(m));
            m.o = ivec(x, y, z);
            m.orient = uchar(orient);
            m.material = MAT_WATER;
            m.csize = ushort(csize);
            m.rsize = ushort(rsize);
            return m;
        }

        // Nine water tops in the sealed room C at heights 66 to 82, one
        // waterfall face there, a top in room A at 72 and a bottom face
        // (never a plane of its own).
        static void addwater()
        {
            std::vector<materialsurface> surfs;
            for(int i = 0; i < 9; i++) surfs.push_back(surface(80 + 8 * i, 336, 66 + 2 * i, O_TOP, 16, 8));
            surfs.push_back(surface(96, 96, 72, O_TOP, 32, 32));
            surfs.push_back(surface(100, 400, 64, O_LEFT, 16, 16));
            surfs.push_back(surface(96, 96, 100, O_BOTTOM, 32, 32));
            vtxarray *va = valist[0];
            va->matbuf = (materialsurface *)new uchar[surfs.size() * sizeof(materialsurface)];
            memcpy(va->matbuf, surfs.data(), surfs.size() * sizeof(materialsurface));
            va->matsurfs = int(surfs.size());
        }
    };

    TEST_F(water, eachplaneisjudgedonitsown)
    {
        pvsworld::fixture f = pvsworld::rooms();
        f.build();
        addwater();
        generate(2);
        pvssection::section s = parsed(f, savedsection());
        EXPECT_TRUE(s.haswater);
        EXPECT_EQ(s.heights, std::vector<int32_t>({ 66, 68, 70, 72, 74, 76, 78, 80, 82, -1 }));
        const int PLANE_A = 3;  // 72 is among the heights of C's tops
        int ws = worldsizeof(f), ina = 0, inc = 0;
        for(const pvssection::viewcell &c : pvssection::cells(s, ws))
        {
            const pvssection::record &r = s.records[c.index];
            vec middle = vec(c.o[0], c.o[1], c.o[2]).add(c.size / 2.0f);
            if(f.room("A")->contains(middle))
            {
                ina++;
                // The plane at 72 has a surface in A too; every other plane
                // and the waterfall plane lie in C only.
                EXPECT_EQ(r.water, 0x3FFu & ~(1u << PLANE_A));
                EXPECT_EQ(r.bytes.size() % 9, 2u);
            }
            if(f.room("C")->contains(middle))
            {
                inc++;
                EXPECT_EQ(r.water, 0u);
                EXPECT_EQ(r.bytes.size() % 9, 0u);
            }
        }
        EXPECT_EQ(ina, 32);
        EXPECT_EQ(inc, 32);
        setviewcell(f.room("A")->centre());
        EXPECT_TRUE(waterpvsoccluded(80));
        EXPECT_FALSE(waterpvsoccluded(72));
        EXPECT_TRUE(waterpvsoccluded(-1));
        EXPECT_FALSE(waterpvsoccluded(90));
        scriptrun::output("CAPI.setvar('waterpvs', 0)");
        setviewcell(f.room("A")->centre());
        EXPECT_FALSE(waterpvsoccluded(80));
        scriptrun::output("CAPI.setvar('waterpvs', 1)");
    }

    // A test cell keeps the heights of its moment and leaves the store's
    // water table as it found it.
    TEST_F(water, atestcellkeepstheheightsofitsmoment)
    {
        pvsworld::fixture f = pvsworld::rooms();
        f.build();
        addwater();
        numwaterplanes = 1;
        waterplanes[0].height = 500;
        placecamera(f.room("A")->centre());
        scriptrun::output("CAPI.testpvs(32)");
        EXPECT_EQ(numwaterplanes, 1u);
        EXPECT_EQ(waterplanes[0].height, 500);
        EXPECT_EQ(lockedwaterplanes[0], 66);
        setviewcell(vec(1, 1, 1));
        EXPECT_TRUE(waterpvsoccluded(66));
        EXPECT_FALSE(waterpvsoccluded(72));
        EXPECT_FALSE(waterpvsoccluded(500));
    }
}
