// Saving and loading a large generated world (about three million cells)
// against inflating and deflating the very same bytes with zlib alone.
// Goals: reading the octree takes at most 2.5 times as long as a plain
// inflate of its file into a buffer that is thrown away, and the whole load
// a user waits for (the octree, then the vertex arrays and everything else
// the world is made ready with) at most 25 times, and on 8 threads at most
// 0.25 times as long as on one; a save on 8 threads at most 0.3 times as
// long as a single-threaded level-9 deflate of its data.
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "world.h"
#include "worldio.h"

namespace
{
    uint seed = 1;
    uint nextrandom() { return seed = seed * 1103515245 + 12345; }

    // A leaf: mostly solid or empty, else a cell with a random height.
    void randomleaf(cube &c)
    {
        uint r = nextrandom() >> 16;
        if(r % 4 == 0) solidfaces(c);
        else if(r % 4 == 1) emptyfaces(c);
        else
        {
            solidfaces(c);
            int h = 1 + (r >> 4) % 7;
            loopi(4) c.edges[8 + i] = edgemake(0, h);
        }
        loopi(6) c.texture[i] = ushort(1 + (nextrandom() >> 20) % 30);
        if((r >> 8) % 16 == 0) c.material = MAT_WATER;
    }

    // Splits the lower half of the world down to cells of 4 around its
    // surface layer, where most of a real world's detail sits.
    void generate(cube *c, const ivec &o, int size)
    {
        loopi(8)
        {
            ivec co(i, o, size);
            bool nearsurface = co.z <= 1024 && co.z + size > 1024 - 32;
            if(size > 4 && nearsurface)
            {
                c[i].children = newcubes(F_SOLID, MAT_AIR);
                generate(c[i].children, co, size / 2);
            }
            else if(size <= 4) randomleaf(c[i]);
        }
    }

    std::string mapname() { return "base/bench"; }

    struct benchworld
    {
        std::string rawdata, gzdata, home;

        benchworld()
        {
            char dir[] = "/tmp/korvex-mapbench-XXXXXX";
            home = mkdtemp(dir);
            sethomedir(home.c_str());
            emptymap(11, true, nullptr, false);
            generate(worldroot, ivec(0, 0, 0), worldsize / 2);
            if(!save_world(mapname().c_str())) abort();
            gzdata = readall(home + "/data/base/bench.ogz");
            rawdata = inflateall(gzdata);
        }

        ~benchworld()
        {
            std::string cmd = "rm -rf '" + home + "'";
            if(system(cmd.c_str())) {}
        }

        static std::string readall(const std::string &path)
        {
            std::string s;
            FILE *f = fopen(path.c_str(), "rb");
            if(!f) abort();
            char buf[65536];
            size_t n;
            while((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
            fclose(f);
            return s;
        }

        // Only to learn the raw bytes once.
        static std::string inflateall(const std::string &gz)
        {
            z_stream z = {};
            inflateInit2(&z, 15 + 16);
            z.next_in = (Bytef *)gz.data();
            z.avail_in = uInt(gz.size());
            std::string out;
            char buf[1 << 16];
            int err;
            do
            {
                z.next_out = (Bytef *)buf;
                z.avail_out = sizeof(buf);
                err = inflate(&z, Z_NO_FLUSH);
                out.append(buf, sizeof(buf) - z.avail_out);
            } while(err == Z_OK);
            inflateEnd(&z);
            return out;
        }
    };

    // The floors: zlib alone, the output going into one buffer again and
    // again, never kept.
    template<class Step> size_t discardoutput(z_stream &z, const std::string &in, Step step)
    {
        z.next_in = (Bytef *)in.data();
        z.avail_in = uInt(in.size());
        static unsigned char buf[1 << 16];
        size_t total = 0;
        int err;
        do
        {
            z.next_out = buf;
            z.avail_out = sizeof(buf);
            err = step(z);
            total += sizeof(buf) - z.avail_out;
        } while(err == Z_OK);
        return total;
    }

    size_t inflatediscard(const std::string &gz)
    {
        z_stream z = {};
        inflateInit2(&z, 15 + 16);
        size_t total = discardoutput(z, gz, [](z_stream &s) { return inflate(&s, Z_NO_FLUSH); });
        inflateEnd(&z);
        return total;
    }

    size_t deflatediscard(const std::string &raw)
    {
        z_stream z = {};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        size_t total = discardoutput(z, raw, [](z_stream &s) { return deflate(&s, Z_FINISH); });
        deflateEnd(&z);
        return total;
    }

    benchworld &thebenchworld()
    {
        static benchworld w;
        return w;
    }

    void parsemapfile()
    {
        setmapfilenames(mapname().c_str());
        stream *f = opengzfile(ogzname, "rb");
        octaheader hdr;
        compatheader chdr;
        if(!f || !readmapheader(f, ogzname, hdr, chdr) || !readmapbody(f, ogzname, mapname().c_str(), hdr, chdr, true)) abort();
        delete f;
    }

    void loadworld()
    {
        if(!load_world(mapname().c_str())) abort();
    }
}

int main()
{
    if(chdir(KORVEX_SOURCE_DIR)) return 1;
    benchworld &w = thebenchworld();
    printf("world of %d cells: %d raw bytes, %d compressed\n", int(allocnodes * 8), int(w.rawdata.size()), int(w.gzdata.size()));
    var::get("savebak")->set(0, false, false);
    benchratio::report report;
    auto inflate = [&] { benchmark::DoNotOptimize(inflatediscard(w.gzdata)); };
    report.compare("map_parse", benchratio::repetitions(5), inflate, parsemapfile, 2.5);
    var::get("savethreads")->set(8, false, false);
    report.compare("map_load", benchratio::repetitions(3), inflate, loadworld, 25);
    auto onthreads = [](int threads) {
        return [threads] {
            var::get("savethreads")->set(threads, false, false);
            loadworld();
        };
    };
    report.compare("map_load_8_threads", benchratio::repetitions(3), onthreads(1), onthreads(8), 0.25);
    var::get("savethreads")->set(8, false, false);
    auto save = [] { if(!save_world(mapname().c_str())) abort(); };
    report.compare("map_save_8_threads", benchratio::repetitions(3), [&] { benchmark::DoNotOptimize(deflatediscard(w.rawdata)); },
                   save, 0.3);
    report.finish();
    return 0;
}
