// Reading a 20 MB gzip file through the gzip stream against a bare zlib
// raw-inflate loop over the same file into a buffer that is thrown away.
// Goal: the stream takes at most 1.2 times as long, on both kinds of data.
// The stream also keeps the CRC-32 its trailer check needs; the bare loop
// checks nothing.
#include "ratio.h"

#include <benchmark/benchmark.h>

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

    // Two kinds of data: like a world file (about 4:1), and far more
    // repetitive (about 15:1), where inflating is so quick that the CRC
    // weighs most.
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

    void streamread(const std::string &name)
    {
        static std::vector<char> out(CHUNK);
        stream *gz = opengzfile(name.c_str(), "rb");
        size_t total = 0;
        for(int n; (n = gz->read(out.data(), CHUNK)) > 0;) total += n;
        if(total != DATASIZE || gz->failed()) abort();
        delete gz;
        benchmark::DoNotOptimize(total);
    }

    // The same file: the 10-byte header the stream writes, then raw deflate.
    void bareinflate(const std::string &name)
    {
        static std::vector<unsigned char> in(16384), out(CHUNK);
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
        if(total != DATASIZE) abort();
        benchmark::DoNotOptimize(total);
    }
}

int main()
{
    char dir[] = "/tmp/korvex-gzbench-XXXXXX";
    if(!mkdtemp(dir)) return 1;
    struct kind { const char *name; std::string data; } kinds[] = {
        { "maplike", speeddata::maplike(DATASIZE) },
        { "repetitive", repetitive() },
    };
    benchratio::report report;
    for(kind &k : kinds)
    {
        std::string file = std::string(dir) + "/" + k.name + ".gz";
        if(!writefile(file, k.data))
        {
            fprintf(stderr, "could not write %s\n", file.c_str());
            return 1;
        }
        report.compare(std::string("gzread_") + k.name, benchratio::repetitions(15), [&] { bareinflate(file); },
                       [&] { streamread(file); }, 1.2);
        unlink(file.c_str());
    }
    rmdir(dir);
    report.finish();
    return 0;
}
