// The sets of whole maps made by the script command genpvs, judged from the
// saved section by a reader of its own: one and four threads save the same
// bytes, the section is well formed, every record is stored once and in
// the order its cells come, nothing a view cell can see is hidden from it,
// and the sealed room is hidden from every other.
#include "pvstest.h"

#include <set>

namespace
{
    using namespace pvstest;
    using pvsworld::fixture;

    struct wholemap : pvsfixture {};

    const fixture FIXTURES[] = { pvsworld::rooms(), pvsworld::pillars() };

    TEST_F(wholemap, oneandfourthreadssavethesamesection)
    {
        for(const fixture &f : FIXTURES)
        {
            SCOPED_TRACE(f.name);
            f.build();
            std::string out1 = generate(1);
            std::string one = savedsection();
            int records = getnumviewcells();
            std::string out4 = generate(4);
            std::string four = savedsection();
            EXPECT_EQ(getnumviewcells(), records);
            EXPECT_TRUE(one == four) << "the sections differ (" << one.size() << " and " << four.size() << " bytes)";
            defformatstring(summary)("generated %d unique view cells totaling", records);
            EXPECT_NE(out1.find(summary), std::string::npos) << out1;
            EXPECT_NE(out4.find(summary), std::string::npos) << out4;
            EXPECT_GT(records, 1);
        }
    }

    // Equal records are stored once, and they come in the order the tree
    // names them first, depth first, whatever order the threads made them.
    TEST_F(wholemap, eachrecordisstoredonceinthetreesorder)
    {
        for(const fixture &f : FIXTURES)
        {
            SCOPED_TRACE(f.name);
            f.build();
            generate(3);
            pvssection::section s = parsed(f, savedsection());
            std::set<std::vector<uint8_t>> distinct;
            for(const pvssection::record &r : s.records) distinct.insert(r.bytes);
            EXPECT_EQ(distinct.size(), s.records.size());
            int next = 0;
            for(const pvssection::viewcell &c : pvssection::cells(s, worldsizeof(f)))
            {
                ASSERT_LE(c.index, next) << "a record before those named earlier";
                if(c.index == next) next++;
            }
            EXPECT_EQ(next, int(s.records.size())) << "records that no cell names";
        }
    }

    // What the cells of a fixture may see: the middle of every air cube,
    // and on each face between air and solid the surface layer of the solid
    // (a box two units square and one deep behind the face's middle), seen
    // from half a unit in front of it.
    struct target
    {
        vec at;
        pvssection::ibox near;
        int dim = -1, dir = 0, plane = 0;   // the face, for a surface: seen only from in front of it

        bool infront(const vec &eye) const { return dim < 0 || (eye[dim] - plane) * dir < -1; }
    };

    std::vector<target> targets(const fixture &f)
    {
        std::vector<target> all;
        int ws = worldsizeof(f);
        for(int x = 16; x < ws; x += 32) for(int y = 16; y < ws; y += 32) for(int z = 16; z < ws; z += 32)
        {
            ivec c(x, y, z);
            if(!f.air(c.tovec())) continue;
            all.push_back({ c.tovec(), { { x - 2, y - 2, z - 2 }, { x + 2, y + 2, z + 2 } } });
            loopi(6)
            {
                int dim = i >> 1, dir = i & 1 ? 1 : -1;
                ivec face = c;
                face[dim] += 16 * dir;
                ivec beyond = face;
                beyond[dim] += dir;
                if(f.air(beyond.tovec()) || beyond[dim] < 0 || beyond[dim] >= ws) continue;
                target t;
                t.dim = dim;
                t.dir = dir;
                t.plane = face[dim];
                t.at = face.tovec();
                t.at[dim] -= 0.5f * dir;
                loopk(3)
                {
                    t.near.lo[k] = face[k] - 1;
                    t.near.hi[k] = face[k] + 1;
                }
                t.near.lo[dim] = dir > 0 ? face[dim] : face[dim] - 1;
                t.near.hi[dim] = t.near.lo[dim] + 1;
                all.push_back(t);
            }
        }
        return all;
    }

    // From the middle and the corners of every view cell: what a segment in
    // air reaches is not hidden.
    TEST_F(wholemap, nothingacellcanseeishidden)
    {
        for(const fixture &f : FIXTURES)
        {
            SCOPED_TRACE(f.name);
            f.build();
            generate(4);
            pvssection::section s = parsed(f, savedsection());
            int ws = worldsizeof(f), checked = 0, hiddencount = 0;
            std::vector<target> all = targets(f);
            for(const pvssection::viewcell &c : pvssection::cells(s, ws))
            {
                const pvssection::record &r = s.records[c.index];
                float lo = 1, hi = c.size - 1;
                std::vector<vec> eyes = { vec(c.o[0], c.o[1], c.o[2]).add(c.size / 2.0f) };
                loopi(8) eyes.push_back(vec(c.o[0] + (i & 1 ? hi : lo), c.o[1] + (i & 2 ? hi : lo), c.o[2] + (i & 4 ? hi : lo)));
                for(const target &t : all)
                {
                    bool seen = false;
                    for(const vec &e : eyes) if(!seen && t.infront(e) && f.clear(e, t.at)) seen = true;
                    if(!seen)
                    {
                        if(pvssection::hidden(r, ws, t.near)) hiddencount++;
                        continue;
                    }
                    checked++;
                    ASSERT_FALSE(pvssection::hidden(r, ws, t.near))
                        << "cell at " << c.o[0] << "," << c.o[1] << "," << c.o[2] << " sees " << t.at.x << "," << t.at.y << "," << t.at.z;
                }
            }
            // Enough of both kinds that the sets were judged at all.
            EXPECT_GT(checked, 1000);
            EXPECT_GT(hiddencount, 1000);
        }
    }

    TEST_F(wholemap, thesealedroomandtheothershideeachother)
    {
        fixture f = pvsworld::rooms();
        f.build();
        generate(2);
        pvssection::section s = parsed(f, savedsection());
        const pvsworld::box &sealed = *f.room("C");
        int ws = worldsizeof(f), incells = 0;
        for(const pvssection::viewcell &c : pvssection::cells(s, ws))
        {
            SCOPED_TRACE("cell at " + std::to_string(c.o[0]) + "," + std::to_string(c.o[1]) + "," + std::to_string(c.o[2]));
            const pvssection::record &r = s.records[c.index];
            pvssection::ibox own = { { c.o[0], c.o[1], c.o[2] }, { c.o[0] + c.size, c.o[1] + c.size, c.o[2] + c.size } };
            EXPECT_FALSE(pvssection::hidden(r, ws, own));
            bool inside = sealed.contains(vec(c.o[0], c.o[1], c.o[2]).add(c.size / 2.0f));
            if(inside) incells++;
            if(!inside)
            {
                EXPECT_TRUE(pvssection::hidden(r, ws, ibox(sealed)));
                continue;
            }
            for(const char *other : { "A", "B", "D" }) EXPECT_TRUE(pvssection::hidden(r, ws, ibox(*f.room(other)))) << other;
        }
        EXPECT_EQ(incells, 4 * 4 * 2);
        // The engine's own lookups answer alike.
        setviewcell(sealed.centre());
        EXPECT_TRUE(pvsoccluded(f.room("A")->lo, f.room("A")->size()));
        EXPECT_FALSE(pvsoccluded(sealed.lo, sealed.size()));
        setviewcell(f.room("A")->centre());
        EXPECT_TRUE(pvsoccluded(sealed.lo, sealed.size()));
        EXPECT_FALSE(pvsoccluded(f.room("B")->lo, f.room("B")->size()));
    }

    // Cells are cubes of the world octree no larger than the size asked for
    // (0 or none: 32); solid space and space outside the geometry get none.
    TEST_F(wholemap, viewcellsfollowthesizeaskedfor)
    {
        fixture f = pvsworld::rooms();
        f.build();
        struct { const char *arg; int largest; } cases[] = { { "48", 32 }, { "0", 32 }, { "", 32 }, { "64", 64 } };
        for(auto &c : cases)
        {
            SCOPED_TRACE(c.arg);
            generate(1, c.arg);
            pvssection::section s = parsed(f, savedsection());
            int most = 0;
            for(const pvssection::viewcell &v : pvssection::cells(s, worldsizeof(f)))
            {
                most = max(most, v.size);
                bool air = false;
                loopi(8) air = air || f.air(vec(v.o[0] + (i & 1 ? 0.75f : 0.25f) * v.size, v.o[1] + (i & 2 ? 0.75f : 0.25f) * v.size,
                                                v.o[2] + (i & 4 ? 0.75f : 0.25f) * v.size));
                EXPECT_TRUE(air) << "a cell of solid space at " << v.o[0] << "," << v.o[1] << "," << v.o[2];
            }
            EXPECT_EQ(most, c.largest);
        }
    }
}
