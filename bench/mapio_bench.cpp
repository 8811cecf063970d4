// Saving and loading a large generated world (about three million cells)
// against deflating and inflating the very same bytes with zlib alone.
// Goals: a load takes at most 3 times as long as inflating its file, a save
// at most 2 times as long as deflating its data at the same level.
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

        static size_t deflateall(const std::string &raw)
        {
            z_stream z = {};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = (Bytef *)raw.data();
            z.avail_in = uInt(raw.size());
            char buf[1 << 16];
            size_t total = 0;
            int err;
            do
            {
                z.next_out = (Bytef *)buf;
                z.avail_out = sizeof(buf);
                err = deflate(&z, Z_FINISH);
                total += sizeof(buf) - z.avail_out;
            } while(err == Z_OK);
            deflateEnd(&z);
            return total;
        }
    };

    benchworld &world()
    {
        static benchworld w;
        return w;
    }

    void loadmapfile()
    {
        setmapfilenames(mapname().c_str());
        stream *f = opengzfile(ogzname, "rb");
        octaheader hdr;
        compatheader chdr;
        if(!f || !readmapheader(f, ogzname, hdr, chdr) || !readmapbody(f, ogzname, mapname().c_str(), hdr, chdr, true)) abort();
        delete f;
    }

    void BM_loadmap(benchmark::State &state)
    {
        world();
        for(auto _ : state) loadmapfile();
        state.counters["cells"] = allocnodes * 8;
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world().rawdata.size()));
    }

    void BM_inflate(benchmark::State &state)
    {
        const std::string &gz = world().gzdata;
        for(auto _ : state) benchmark::DoNotOptimize(benchworld::inflateall(gz).size());
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world().rawdata.size()));
    }

    void BM_savemap(benchmark::State &state)
    {
        world();
        var::get("savebak")->set(0, false, false);
        for(auto _ : state) if(!save_world(mapname().c_str())) abort();
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(world().rawdata.size()));
    }

    void BM_deflate(benchmark::State &state)
    {
        const std::string &raw = world().rawdata;
        for(auto _ : state) benchmark::DoNotOptimize(benchworld::deflateall(raw));
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
    }

    BENCHMARK(BM_loadmap)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_inflate)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_savemap)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_deflate)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
