// One view cell: testpvs computes the cell at the camera and locks it, the
// lock holds wherever the camera goes and lets go when lockpvs is 0 or the
// store is cleared; a world too large for the sets is refused; a record
// that would not fit its length is made coarser, never wrong; pvsstats
// tells the store's size.
#include "pvstest.h"
#include "pvsgen.h"

namespace
{
    using namespace pvstest;

    struct viewcell : pvsfixture {};

    std::vector<uchar> recordnodes(int index)
    {
        const pvsdata &d = pvs[index];
        int water = d.len % 9;
        return std::vector<uchar>(&pvsbuf[d.offset + water], &pvsbuf[d.offset] + d.len);
    }

    TEST_F(viewcell, testpvslocksthecellatthecamera)
    {
        pvsworld::fixture f = pvsworld::rooms();
        f.build();
        generate(1);
        vec ina = f.room("A")->centre(), inc = f.room("C")->centre();
        int cell = lookupviewcell(ina);
        ASSERT_GE(cell, 0);
        placecamera(ina);
        std::string out = scriptrun::output("CAPI.testpvs(48)");
        EXPECT_NE(out.find("generated test view cell of size 32 at 128.0, 128.0, 96.0 ("), std::string::npos) << out;
        EXPECT_EQ(lockpvs, 1);
        ASSERT_NE(lockedpvs, nullptr);
        EXPECT_TRUE(std::vector<uchar>(lockedpvs, lockedpvs + lockedpvslen) == recordnodes(cell));
        // The store is not touched, and the camera's cell no longer counts.
        EXPECT_EQ(lookupviewcell(ina), cell);
        setviewcell(inc);
        EXPECT_TRUE(pvsoccluded(f.room("C")->lo, f.room("C")->size()));
        scriptrun::output("CAPI.setvar('lockpvs', 0)");
        EXPECT_EQ(lockedpvs, nullptr);
        setviewcell(inc);
        EXPECT_FALSE(pvsoccluded(f.room("C")->lo, f.room("C")->size()));

        // lockpvs 1 takes the camera's cell from the store.
        out = scriptrun::output("CAPI.setvar('lockpvs', 1)");
        EXPECT_NE(out.find("locked view cell at 128.0, 128.0, 96.0"), std::string::npos) << out;
        EXPECT_TRUE(std::vector<uchar>(lockedpvs, lockedpvs + lockedpvslen) == recordnodes(cell));
        // Clearing the store lets go of the lock.
        scriptrun::output("CAPI.clearpvs()");
        EXPECT_EQ(lockpvs, 0);
        EXPECT_EQ(lockedpvs, nullptr);
    }

    TEST_F(viewcell, nocameraorcameraoutsidethemaplocksnothing)
    {
        pvsworld::rooms().build();
        generate(1);
        camera1 = nullptr;
        std::string out = scriptrun::output("CAPI.testpvs(32)");
        EXPECT_NE(out.find("testpvs: no camera"), std::string::npos) << out;
        placecamera(vec(-5, 100, 100));
        out = scriptrun::output("CAPI.testpvs(32)");
        EXPECT_NE(out.find("testpvs: the camera is outside the map"), std::string::npos) << out;
        EXPECT_EQ(lockedpvs, nullptr);
        // Setting lockpvs there locks nothing and says nothing.
        out = scriptrun::output("CAPI.setvar('lockpvs', 1)");
        EXPECT_EQ(out.find("locked view cell"), std::string::npos) << out;
        EXPECT_EQ(lockedpvs, nullptr);
    }

    TEST_F(viewcell, aworldtoolargeisrefusedanditssetskept)
    {
        pvsworld::rooms().build();
        generate(1);
        int records = getnumviewcells();
        clearvas(worldroot);
        testworld::makeworld(16);
        std::string out = generate(2);
        EXPECT_NE(out.find("map is too large for PVS"), std::string::npos) << out;
        EXPECT_EQ(getnumviewcells(), records);
        out = scriptrun::output("CAPI.testpvs(32)");
        EXPECT_NE(out.find("map is too large for PVS"), std::string::npos) << out;
    }

    TEST_F(viewcell, pvsstatstellsthestoressize)
    {
        pvsworld::rooms().build();
        generate(1);
        defformatstring(expected)("%d unique view cells totaling %.1f kB and averaging %d B", getnumviewcells(),
                                  pvsbuf.length() / 1024.0f, pvsbuf.length() / getnumviewcells());
        EXPECT_NE(scriptrun::output("CAPI.pvsstats()").find(expected), std::string::npos) << expected;
        clearpvs();
        EXPECT_NE(scriptrun::output("CAPI.pvsstats()").find("0 unique view cells totaling 0.0 kB and averaging 0 B"),
                  std::string::npos);
    }

    // The pillars seen from a cell beside the long wall at the finest
    // leaves. Held to a node record less than its length, the record gets
    // coarser: shorter, and it hides nothing that the fine one shows.
    TEST_F(viewcell, arecordtoolongismadecoarser)
    {
        pvsworld::fixture f = pvsworld::pillars();
        f.build();
        setvar("pvsleafsize", 1);
        calcpvsbounds();
        findwaterplanes();
        makepvsnodes();
        pvsworker worker;
        ivec cell(224, 96, 32);
        worker.calcpvs(cell, 32);
        std::vector<uint8_t> fine(worker.outbuf.getbuf(), worker.outbuf.getbuf() + worker.outbuf.length());
        ASSERT_GE(fine.size(), 27u);
        int limit = int(fine.size()) - 9;
        worker.calcpvs(cell, 32, limit);
        std::vector<uint8_t> coarse(worker.outbuf.getbuf(), worker.outbuf.getbuf() + worker.outbuf.length());
        origpvsnodes.setsize(0);
        EXPECT_LE(int(coarse.size()), limit);
        pvssection::record r1, r2;
        r1.nodes = fine;
        r2.nodes = coarse;
        int finehidden = 0, coarsehidden = 0;
        for(int x = 0; x < 512; x += 8) for(int y = 0; y < 512; y += 8) for(int z = 0; z < 256; z += 8)
        {
            pvssection::ibox b = { { x, y, z }, { x + 8, y + 8, z + 8 } };
            bool h1 = pvssection::hidden(r1, 512, b), h2 = pvssection::hidden(r2, 512, b);
            finehidden += h1;
            coarsehidden += h2;
            if(h2 && !h1) FAIL() << "the coarse record hides " << x << "," << y << "," << z;
        }
        EXPECT_GT(coarsehidden, 0);
        EXPECT_LT(coarsehidden, finehidden);
    }
}
