// The store's map section with generated sets: it reads back whole and
// writes the same bytes again; cut short anywhere it is refused rather
// than read as zeros; a record too long for its 16-bit length is saved as
// one that hides nothing instead of corrupting the section.
#include "pvstest.h"

namespace
{
    using namespace pvstest;

    struct store : pvsfixture {};

    TEST_F(store, ageneratedsectionreadsbackandsavesthesame)
    {
        pvsworld::rooms().build();
        generate(2);
        std::string saved = savedsection();
        int records = getnumviewcells();
        int cell = lookupviewcell(pvsworld::rooms().room("A")->centre());
        ASSERT_GE(cell, 0);
        std::vector<uchar> record(&pvsbuf[pvs[cell].offset], &pvsbuf[pvs[cell].offset] + pvs[cell].len);
        clearpvs();
        memstream m;
        m.data = saved;
        EXPECT_EQ(loadpvs(&m, records), int(PVS_LOADED));
        EXPECT_EQ(m.at, saved.size());
        EXPECT_EQ(getnumviewcells(), records);
        EXPECT_TRUE(savedsection() == saved);
        cell = lookupviewcell(pvsworld::rooms().room("A")->centre());
        ASSERT_GE(cell, 0);
        EXPECT_TRUE(std::vector<uchar>(&pvsbuf[pvs[cell].offset], &pvsbuf[pvs[cell].offset] + pvs[cell].len) == record);
    }

    TEST_F(store, asectioncutshortisrefused)
    {
        pvsworld::rooms().build();
        generate(1);
        std::string saved = savedsection();
        int records = getnumviewcells();
        for(size_t cut = 0; cut < saved.size(); cut += 1 + cut / 64)
        {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(saved.size()));
            memstream m;
            m.data = saved.substr(0, cut);
            EXPECT_NE(loadpvs(&m, records), int(PVS_LOADED));
            EXPECT_EQ(getnumviewcells(), 0);
            EXPECT_EQ(viewcells, nullptr);
        }
    }

    // Two records: one of 70000 bytes (a root of eight leaves, then node
    // records nothing reaches, which the writer never looks into) with one
    // water byte, and an ordinary one. The long one is saved as its water
    // byte and a root that hides nothing; the section stays well formed and
    // loads.
    TEST_F(store, arecordtoolongforitslengthissavedcoarser)
    {
        pvsworld::rooms().build();
        const uchar hideall[9] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
        int longlen = 1 + 9 * 7777;
        ASSERT_GT(longlen, 65535);
        pvsdata &big = pvs.add();
        big.offset = 0;
        big.len = longlen;
        pvsbuf.add(0x05);
        loopi(longlen - 1) pvsbuf.add(hideall[i % 9]);
        pvsdata &small = pvs.add();
        small.offset = pvsbuf.length();
        small.len = 9;
        loopi(9) pvsbuf.add(hideall[i]);
        numwaterplanes = 3;
        loopi(3) waterplanes[i].height = 40 + i;
        viewcells = new viewcellnode;
        viewcells->children[0].pvs = 0;
        viewcells->children[1].pvs = 1;

        std::string saved = savedsection();
        pvssection::section s = parsed(pvsworld::rooms(), saved);
        ASSERT_EQ(s.records.size(), 2u);
        const std::vector<uint8_t> coarse = { 0x05, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 };
        EXPECT_TRUE(s.records[0].bytes == coarse);
        EXPECT_EQ(s.records[1].bytes, std::vector<uint8_t>(hideall, hideall + 9));
        EXPECT_EQ(s.heights, std::vector<int32_t>({ 40, 41, 42 }));
        clearpvs();
        memstream m;
        m.data = saved;
        EXPECT_EQ(loadpvs(&m, 2), int(PVS_LOADED));
        EXPECT_EQ(pvs[0].len, 10);
    }

    // The water heights end after the first negative one, the count with
    // them, whatever the table held beyond it.
    TEST_F(store, waterheightsandtheircountagree)
    {
        pvsdata &d = pvs.add();
        d.offset = 0;
        d.len = 9;
        loopi(9) pvsbuf.add(i ? 0 : 0xFF);
        viewcells = new viewcellnode;
        numwaterplanes = 4;
        int heights[4] = { 96, -1, 64, 32 };
        loopi(4) waterplanes[i].height = heights[i];
        pvssection::section s = parsed(pvsworld::rooms(), savedsection());
        EXPECT_TRUE(s.haswater);
        EXPECT_EQ(s.heights, std::vector<int32_t>({ 96, -1 }));
    }
}
