// Editor speed, each figure against a floor measured in the same run with
// interleaved repetitions (median of 9, spread = (max - min) / median):
// - single-cube edits and their undos on a generated map, including the
//   rebuild of the render data, against the rebuild of the same box alone;
// - packing and unpacking a 24^3 copy buffer against zlib compress2 and
//   uncompress of the very same bytes. (24^3 cells at grid 1, split from
//   a larger cube, are about as many cubes as one edit may make, so it is
//   the largest cube one copy can take.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <zlib.h>

#include "octaedit.h"
#include "world.h"

namespace
{
    typedef std::chrono::steady_clock benchclock;

    uint seed = 7;
    uint nextrandom() { return seed = seed * 1103515245 + 12345; }

    template<class F> double seconds(F body)
    {
        benchclock::time_point start = benchclock::now();
        body();
        return std::chrono::duration<double>(benchclock::now() - start).count();
    }

    struct figure
    {
        std::vector<double> runs;

        double median()
        {
            std::vector<double> s = runs;
            std::sort(s.begin(), s.end());
            return s[s.size() / 2];
        }
        double spread()
        {
            double lo = *std::min_element(runs.begin(), runs.end()), hi = *std::max_element(runs.begin(), runs.end());
            return (hi - lo) / median();
        }
    };

    void report(const char *name, figure &measured, figure &floor, double goal, const char *unit, double scale)
    {
        printf("# %s: %.3f %s (spread %.2f), floor %.3f %s (spread %.2f)\n", name, measured.median() * scale, unit,
               measured.spread(), floor.median() * scale, unit, floor.spread());
        printf("ratio %s %.3f goal %.3f\n", name, measured.median() / floor.median(), goal);
    }

    // A map whose ground (z < 512) is split to cells of 8 near its top.
    void generate()
    {
        emptymap(10, true, nullptr, false);
        for(int x = 0; x < 1024; x += 64) for(int y = 0; y < 1024; y += 64)
        {
            cube &c = lookupcube(x, y, 448 + 8 * (nextrandom() % 8), 8);
            loopi(6) c.texture[i] = 1 + (nextrandom() >> 20) % 8;
        }
    }

    selinfo randomcube()
    {
        selinfo s;
        s.grid = 8;
        s.o = ivec(8 * (nextrandom() % 128), 8 * (nextrandom() % 128), 448 + 8 * (nextrandom() % 16));
        s.s = ivec(1, 1, 1);
        s.orient = int(nextrandom() % 6);
        s.cxs = s.cys = 2;
        return s;
    }

    const int EDITS = 10000, BATCH = EDITS / 9;

    // One batch of edits, each undone at once.
    void editbatch()
    {
        loopi(BATCH)
        {
            selinfo s = randomcube();
            totalmillis++;
            if(i & 1) mpdelcube(s, false);
            else mpeditface(1, 0, s, false);
            totalmillis++;
            editundo();
        }
    }

    // The same boxes rebuilt twice (the edit's and the undo's commit).
    void rebuildbatch()
    {
        loopi(BATCH)
        {
            selinfo s = randomcube();
            changed(s);
            changed(s);
        }
    }

    void bencheditsandundos()
    {
        generate();
        // Edit mode unconnected, as a map is edited alone: logged in, each undo would go to the server too and be timed with it.
        editmode = true;
        nompedit = 0;
        undomegs = 5;
        figure edits, rebuilds;
        loopi(9)
        {
            uint start = seed;
            rebuilds.runs.push_back(seconds(rebuildbatch) / BATCH);
            seed = start;
            edits.runs.push_back(seconds(editbatch) / BATCH);
        }
        report("edit_and_undo_vs_rebuild", edits, rebuilds, 4.0, "us", 1e6);
        pruneundos(0);
        editmode = false;
    }

    // ------------------------------------------------------------------

    void benchpacking()
    {
        emptymap(10, true, nullptr, false);
        // A 24^3 block of single cells with some variety.
        for(int x = 0; x < 24; x++) for(int y = 0; y < 24; y++)
        {
            cube &c = lookupcube(x, y, 480 + int(nextrandom() % 24), 1);
            c.texture[O_TOP] = 1 + (nextrandom() >> 20) % 8;
            emptyfaces(c);
        }
        selinfo s;
        s.o = ivec(0, 0, 480);
        s.s = ivec(24, 24, 24);
        s.grid = 1;
        editinfo *e = nullptr, *back = nullptr;
        mpcopy(e, s, false);
        if(!e->copy) abort();
        vector<uchar> raw;
        loopi(e->copy->size()) packcube(e->copy->c()[i], raw);
        uLongf bound = compressBound(raw.length());
        std::vector<uchar> zbuf(bound), unz(raw.length() + 64);

        figure pack, unpack, zpack, zunpack;
        int inlen = 0, outlen = 0;
        uchar *out = nullptr;
        loopi(9)
        {
            zpack.runs.push_back(seconds([&] {
                uLongf len = bound;
                compress2(zbuf.data(), &len, raw.getbuf(), raw.length(), 9);
            }));
            pack.runs.push_back(seconds([&] {
                delete[] out;
                if(!packeditinfo(e, inlen, out, outlen)) abort();
            }));
            zunpack.runs.push_back(seconds([&] {
                uLongf len = unz.size();
                uncompress(unz.data(), &len, out, outlen);
            }));
            unpack.runs.push_back(seconds([&] {
                if(!unpackeditinfo(back, out, outlen, inlen)) abort();
            }));
        }
        double mb = raw.length() / 1e6;
        printf("# packed block: %d cells, %d bytes, %d packed\n", e->copy->size(), inlen, outlen);
        printf("# pack %.1f MB/s, zlib %.1f MB/s; unpack %.1f MB/s, zlib %.1f MB/s\n", mb / pack.median(),
               mb / zpack.median(), mb / unpack.median(), mb / zunpack.median());
        report("pack_vs_compress2", pack, zpack, 1.5, "ms", 1e3);
        report("unpack_vs_uncompress", unpack, zunpack, 3.0, "ms", 1e3);
        delete[] out;
        freeeditinfo(e);
        freeeditinfo(back);
    }
}

int main()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bencheditsandundos();
    benchpacking();
    return 0;
}
