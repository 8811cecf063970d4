// Reading a 20 MB gzip file through the gzip stream against a bare zlib
// raw-inflate loop over the same file. Goal: the stream takes at most 1.2
// times as long as the bare loop. The stream also keeps the CRC-32 that its
// trailer check needs; the bare loop checks nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include "cube.h"
#include "speeddata.h"

namespace
{
    const size_t DATASIZE = 20 << 20;
    const int CHUNK = 65536;

    // Two kinds of data: like a world file (runs of plain cubes between
    // records with varied fields, about 4:1), and far more repetitive (about
    // 15:1), where inflating is so quick that the CRC weighs most.
    enum { MAPLIKE = 0, REPETITIVE, NUMKINDS };
    const char *kindnames[NUMKINDS] = { "maplike", "repetitive" };
    std::string gznames[NUMKINDS];

    std::string maplike() { return speeddata::maplike(DATASIZE); }

    std::string repetitive()
    {
        std::string s;
        s.reserve(DATASIZE + 256);
        for(uint seed = 1; s.size() < DATASIZE;)
        {
            seed = seed * 1103515245 + 12345;
            int run = 1 + (seed >> 28);
            char rec[16];
            for(int i = 0; i < 16; i++) rec[i] = char(((seed >> (i % 24)) & 0x1F) + (i & 3));
            for(int r = 0; r < run; r++) s.append(rec, sizeof(rec));
        }
        s.resize(DATASIZE);
        return s;
    }

    bool writefile(const std::string &name, const std::string &data)
    {
        stream *gz = opengzfile(name.c_str(), "wb", nullptr, 9);
        if(!gz) return false;
        bool ok = gz->write(data.data(), int(data.size())) == int(data.size());
        gz->close();
        ok = ok && !gz->failed();
        delete gz;
        return ok;
    }

    void streamread(benchmark::State &state)
    {
        const std::string &name = gznames[state.range(0)];
        std::vector<char> out(CHUNK);
        for(auto _ : state)
        {
            stream *gz = opengzfile(name.c_str(), "rb");
            size_t total = 0;
            for(int n; (n = gz->read(out.data(), CHUNK)) > 0;) total += n;
            if(total != DATASIZE || gz->failed()) state.SkipWithError("bad read");
            delete gz;
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * DATASIZE);
    }

    // The same file: the 10-byte header the stream writes, then raw deflate.
    void bareinflate(benchmark::State &state)
    {
        const std::string &name = gznames[state.range(0)];
        std::vector<unsigned char> in(16384), out(CHUNK);
        for(auto _ : state)
        {
            FILE *f = fopen(name.c_str(), "rb");
            fseek(f, 10, SEEK_SET);
            z_stream z = {};
            inflateInit2(&z, -MAX_WBITS);
            size_t total = 0;
            for(int err = Z_OK; err == Z_OK;)
            {
                if(!z.avail_in)
                {
                    z.avail_in = uInt(fread(in.data(), 1, in.size(), f));
                    z.next_in = in.data();
                    if(!z.avail_in) break;
                }
                z.next_out = out.data();
                z.avail_out = CHUNK;
                err = inflate(&z, Z_NO_FLUSH);
                total += CHUNK - z.avail_out;
            }
            inflateEnd(&z);
            fclose(f);
            if(total != DATASIZE) state.SkipWithError("bad read");
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * DATASIZE);
    }

    // Keeps each benchmark's time per iteration for the ratios.
    struct ratioreporter : benchmark::ConsoleReporter
    {
        std::map<std::string, double> times;
        void ReportRuns(const std::vector<Run> &runs) override
        {
            for(const Run &r : runs) if(!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
    };
}

BENCHMARK(streamread)->Arg(MAPLIKE)->Arg(REPETITIVE)->Unit(benchmark::kMillisecond);
BENCHMARK(bareinflate)->Arg(MAPLIKE)->Arg(REPETITIVE)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    char dir[] = "/tmp/korvex-gzbench-XXXXXX";
    if(!mkdtemp(dir)) return 1;
    for(int k = 0; k < NUMKINDS; k++)
    {
        gznames[k] = std::string(dir) + "/" + kindnames[k] + ".gz";
        if(!writefile(gznames[k], k == MAPLIKE ? maplike() : repetitive()))
        {
            fprintf(stderr, "could not write %s\n", gznames[k].c_str());
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    ratioreporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for(int k = 0; k < NUMKINDS; k++)
    {
        std::string arg = "/" + std::to_string(k);
        double s = reporter.times["streamread" + arg], b = reporter.times["bareinflate" + arg];
        if(s > 0 && b > 0) printf("%s: gzip stream / bare inflate: %.3f (goal: at most 1.2)\n", kindnames[k], s / b);
        unlink(gznames[k].c_str());
    }
    rmdir(dir);
    return 0;
}
