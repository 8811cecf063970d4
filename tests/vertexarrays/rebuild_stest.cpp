// Rebuilds: after a one-cube edit only the arrays the edit touched are
// built again, however many cubes that draw nothing lie around it; a full
// rebuild and the two programs give the same arrays.
#include "vafixture.h"
#include "testsupport.h"
#include "stdoutcapture.h"
#include "gzblocks.h"
#include "worldio.h"
#include "workers.h"

#include <map>

namespace
{
    using namespace vaworlds;

    bool overlaps(const vtxarray *va, const ivec &o, int size)
    {
        loopk(3) if(va->o[k] > o[k] + size || va->o[k] + va->size < o[k]) return false;
        return true;
    }

    TEST_F(vatest, aonecubeeditrebuildsonlythearraysittouches)
    {
        hills(10, 16);
        allchanged(false);
        std::map<vtxarray *, uint> before;
        loopv(valist) before[valist[i]] = valist[i]->vbuf;
        int total = valist.length();
        ASSERT_GT(total, 20) << "enough arrays for most to stay untouched";

        // One cube in the middle of the floor goes; its arrays are those of
        // the nodes around it.
        ivec at(600, 344, 16);
        int expectedtouched = 0;
        loopv(valist) if(overlaps(valist[i], at, 16)) expectedtouched++;
        changed(at, 16);
        int survivors = valist.length();
        EXPECT_EQ(total - survivors, expectedtouched);
        emptyfaces(cellat(at.x, at.y, at.z, 16));
        octarender();
        updatevabbs();

        int kept = 0, rebuilt = 0;
        loopv(valist)
        {
            auto it = before.find(valist[i]);
            if(it != before.end() && it->second == valist[i]->vbuf) kept++;
            else
            {
                rebuilt++;
                EXPECT_TRUE(overlaps(valist[i], at, 16)) << "a new array only where the edit was";
            }
        }
        EXPECT_EQ(kept, survivors) << "untouched arrays keep their records and buffers";
        EXPECT_EQ(rebuilt, expectedtouched);
        loopv(varoot) EXPECT_FALSE(varoot[i]->parent);
        loopv(valist) loopvj(valist[i]->children) EXPECT_EQ(valist[i]->children[j]->parent, valist[i]);
    }

    // A solid interior split to unit cubes draws nothing, but walking it
    // is as slow as walking drawn cubes: its subtrees get arrays of their
    // own, empty ones, so that an edit elsewhere in the same root walks
    // around them instead of through every such interior of the world,
    // and the arrays still draw what a full rebuild draws.
    TEST_F(vatest, aninteriorthatdrawsnothingiswalkedonce)
    {
        emptyworld(10);
        solid(0, 0, 0, 512, 2);
        for(int x = 0; x < 32; x++) for(int y = 0; y < 32; y++) for(int z = 0; z < 32; z++) solid(x, y, z, 1, 2);
        allchanged(false);
        vtxarray *interior = arrayat(ivec(0, 0, 0), 16);
        ASSERT_TRUE(interior) << "32^3 unit cubes walk more than twice vacubemax";
        EXPECT_EQ(interior->verts, 0);
        EXPECT_EQ(interior->tris, 0);
        EXPECT_FALSE(arrayat(ivec(0, 0, 0), 8)) << "a subtree walked quickly needs none";

        // An edit far from the interior, in the same root.
        ivec at(256, 256, 496);
        changed(at, 16);
        emptyfaces(cellat(at.x, at.y, at.z, 16));
        octarender();
        updatevabbs();
        EXPECT_EQ(arrayat(ivec(0, 0, 0), 16), interior) << "the interior's array was not built again";
        totals edited = count();
        allchanged(false);
        totals full = count();
        // (A full rebuild also mends t-joints, which adds triangles.)
        EXPECT_EQ(edited.arrays, full.arrays);
        EXPECT_EQ(edited.verts, full.verts);
    }

    TEST_F(vatest, afullrebuildgivesthesamearraysagain)
    {
        hills(10, 16);
        calcmerges();
        allchanged(false);
        uint64_t first = digest();
        totals a = count();
        int buffers = numvbos();
        ASSERT_GT(buffers, 0);
        allchanged(false);
        EXPECT_EQ(digest(), first);
        totals b = count();
        EXPECT_EQ(b.verts, a.verts);
        EXPECT_EQ(b.tris, a.tris);
        EXPECT_EQ(numvbos(), buffers) << "the old buffers are gone, as many new ones made";
    }

    TEST_F(vatest, serverandclientbuildidenticalarrays)
    {
        testsupport::runresult server = testsupport::run({ VADIGEST_SERVER }), client = testsupport::run({ VADIGEST_CLIENT });
        ASSERT_EQ(server.status, 0) << server.output;
        ASSERT_EQ(client.status, 0) << client.output;
        EXPECT_NE(server.output.find("digest "), std::string::npos) << server.output;
        // The server also prints its progress lines.
        EXPECT_EQ(withoutprogress(server.output), client.output);

        // And this build agrees with both.
        hills(10, 16);
        calcmerges();
        allchanged(false);
        totals t = count();
        char line[256];
        snprintf(line, sizeof(line), "arrays %d verts %d tris %d sky %d tjoints %d digest %016llx\n",
                 t.arrays, t.verts, t.tris, t.sky, t.tjoints, (unsigned long long)digest());
        EXPECT_NE(server.output.find(line), std::string::npos) << server.output << " vs " << line;
    }

    // Hills with slopes cut into some of their tops, so that edges of every
    // direction meet.
    void slopedhills()
    {
        hills(10, 8);
        for(int x = 0; x < 1024; x += 24) for(int y = 0; y < 1024; y += 40)
        {
            cube &c = cellat(x, y, 0, 8);
            if(!isempty(c)) loopi(4) c.edges[8 + i] = edgemake(0, 2 + (x + y + i) % 6);
        }
        calcmerges();
    }

    // The t-joint walk and the arrays are made on as many threads as a map
    // save may use: any count gives the arrays of one thread, in both
    // programs, and the same map file.
    TEST_F(vatest, anythreadcountbuildsthesamearraysandfile)
    {
        testsupport::tempdir home;
        std::string savedhome = homedir;
        sethomedir(home.path.c_str());
        int savedthreads = savethreads;
        var::get("savebak")->set(0, false, false);
        std::string programs, file;
        uint64_t sloped = 0;
        for(int threads : { 1, 2, 8 })
        {
            SCOPED_TRACE(threads);
            std::string outputs;
            for(const char *program : { VADIGEST_SERVER, VADIGEST_CLIENT })
            {
                testsupport::runresult r = testsupport::run({ program, std::to_string(threads) });
                ASSERT_EQ(r.status, 0) << r.output;
                outputs += withoutprogress(r.output);
            }
            savethreads = threads;
            slopedhills();
            allchanged(false);
            ASSERT_GT(tjoints.length(), 0);
            EXPECT_EQ(vabuildthreads, min(threads, hardwarethreads()));
            uint64_t built = digest();
            capturestdout([] { EXPECT_TRUE(save_world("base/threads")); });
            std::string saved = testsupport::readfile(home.file("data/base/threads.ogz"));
            ASSERT_FALSE(saved.empty());
            if(threads == 1)
            {
                programs = outputs;
                sloped = built;
                file = saved;
                continue;
            }
            EXPECT_EQ(outputs, programs);
            EXPECT_EQ(built, sloped);
            EXPECT_TRUE(saved == file) << "the map files differ";
        }
        savethreads = savedthreads;
        sethomedir(savedhome.c_str());
    }

    // A slab of one texture, whose tops merge as wide as maxmerge lets
    // them, with blocks on it whose corners split the merged tops' edges.
    void slabwithblocks()
    {
        emptyworld(11);
        for(int x = 0; x < 256; x++) for(int y = 0; y < 256; y++)
        {
            solid(x * 8, y * 8, 0, 8, 1);
            if(x % 5 == 0 && y % 7 == 0) solid(x * 8, y * 8, 8, 8, 2);
            if(x % 2 == 1 && y % 2 == 0) solid(x * 8 + 2, y * 8 + 2, 8, 2, 3);
        }
    }

    // The arrays' vertices and indices, and the texture, lightmap and
    // material groups their indices are drawn in.
    uint64_t groupeddigest()
    {
        uint64_t h = digest();
        auto mix = [&](const void *p, size_t len)
        {
            const unsigned char *b = (const unsigned char *)p;
            for(size_t i = 0; i < len; i++) h = (h ^ b[i]) * 1099511628211ull;
        };
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            const int counts[] = { va->verts, va->tris, va->texs, va->blendtris, va->blends, va->alphabacktris, va->alphaback,
                                   va->alphafronttris, va->alphafront, va->sky, va->explicitsky, va->skyfaces, va->texmask };
            mix(counts, sizeof(counts));
            if(va->eslist) mix(va->eslist, (va->texs + va->blends + va->alphaback + va->alphafront) * sizeof(elementset));
            mix(&va->geommin, sizeof(va->geommin));
            mix(&va->geommax, sizeof(va->geommax));
        }
        return h;
    }

    // Hills where some cells are of material that can be walked through and
    // some let light through, next to solid ones.
    void hillswithmaterials()
    {
        hills(10, 16);
        for(int x = 0; x < 1024; x += 48) for(int y = 0; y < 1024; y += 32)
        {
            cube &c = cellat(x, y, 16, 16);
            if(!isempty(c)) c.material = (x + y) % 3 ? MAT_NOCLIP : MAT_ALPHA;
        }
        calcmerges();
    }

    // The faces of the leaves whose visible bits differ from those the face
    // queries give, asked one by one (the bits of a hidden face say whether
    // it is seen against what cannot be walked through).
    int wrongvisiblebits(cube *c, const ivec &o, int size)
    {
        int wrong = 0;
        neighbourstack[++neighbourdepth] = c;
        loopi(8)
        {
            ivec co(i, o, size);
            if(c[i].children) wrong += wrongvisiblebits(c[i].children, co, size / 2);
            else if(!isempty(c[i]))
            {
                int expected = 0;
                loopj(6) if(touchingface(c[i], j) && (visibletris(c[i], j, co.x, co.y, co.z, size) ||
                                                      visibleface(c[i], j, co.x, co.y, co.z, size, MAT_AIR, MAT_NOCLIP, MATF_CLIP)))
                    expected |= 1 << j;
                if(c[i].visible != expected) wrong++;
            }
        }
        --neighbourdepth;
        return wrong;
    }

    // The arrays of worlds whose faces meet in every way the t-joints know
    // (smaller cubes on larger faces, slopes, faces merged across cells),
    // as this build made them before its t-joint walk and face generator
    // were made faster: any thread count must give them byte for byte.
    TEST_F(vatest, thearraysbuiltarethoseofbefore)
    {
        struct world
        {
            const char *name;
            void (*make)();
            int maxmerge;
            uint64_t expected;
        };
        const world worlds[] = {
            { "sloped hills", slopedhills, 6, 0x28cb45bafcd87c9dull },
            { "slab with blocks", [] { slabwithblocks(); calcmerges(); }, 6, 0xc4f307e376f3589eull },
            { "slab merged wide", [] { slabwithblocks(); calcmerges(); }, 8, 0x284a12057de3e258ull },
            { "hills of materials", hillswithmaterials, 6, 0x07c6d14b648a79cbull },
        };
        int savedthreads = savethreads;
        for(const world &w : worlds)
        {
            SCOPED_TRACE(w.name);
            var::get("maxmerge")->set(w.maxmerge, false, false);
            w.make();
            for(int threads : { 1, 2, 8 })
            {
                SCOPED_TRACE(threads);
                savethreads = threads;
                allchanged(false);
                EXPECT_EQ(groupeddigest(), w.expected);
                EXPECT_EQ(wrongvisiblebits(worldroot, ivec(0, 0, 0), worldsize / 2), 0);
            }
        }
        var::get("maxmerge")->set(6, false, false);
        savethreads = savedthreads;
    }

    // Faces merged wider than the cells the t-joint walk sweeps one at a
    // time, as a map file may hold them: their t-joints are all found, on
    // one thread and on several, as where the cells are as wide as the
    // merges.
    TEST_F(vatest, facesmergedwiderthanthesweptcellskeeptheirtjoints)
    {
        int savedthreads = savethreads;
        var::get("maxmerge")->set(8, false, false);
        slabwithblocks();
        calcmerges();
        savethreads = 1;
        allchanged(false);
        uint64_t wide = digest();
        int found = tjoints.length();
        ASSERT_GT(found, 0);
        var::get("maxmerge")->set(6, false, false);
        for(int threads : { 1, 8 })
        {
            SCOPED_TRACE(threads);
            savethreads = threads;
            allchanged(false);
            EXPECT_EQ(tjoints.length(), found);
            EXPECT_EQ(digest(), wide);
        }
        savethreads = savedthreads;
    }

    // The threads of a full rebuild: a small world is built on the calling
    // thread alone, however many a save may use, since waking workers
    // costs it more than its whole build; a large one on the workers,
    // which are started once and kept for the rebuilds after.
    TEST_F(vatest, asmallworldbuildsononethreadandthethreadsofalargeonearekept)
    {
        int savedthreads = savethreads;
        savethreads = 8;
        hills(9, 8);
        ASSERT_LT(allocnodes * 8, 20000) << "a small world";
        allchanged(false);
        EXPECT_EQ(vabuildthreads, 1);
        uint64_t small = digest();
        savethreads = 1;
        allchanged(false);
        EXPECT_EQ(digest(), small);

        savethreads = 8;
        slopedhills();
        allchanged(false);
        int threads = min(8, hardwarethreads());
        EXPECT_EQ(vabuildthreads, threads);
        int kept = workers::kept();
        EXPECT_EQ(kept, threads > 1 ? threads : 0);
        for(int i = 0; i < 3; i++) allchanged(false);
        EXPECT_EQ(workers::kept(), kept) << "the rebuilds after the first start no threads";
        savethreads = savedthreads;
    }
}
