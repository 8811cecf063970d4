// Feeds arbitrary decompressed map bytes to the map reader, then writes the
// world it made back out. The reader must refuse or clamp what it cannot
// trust and never read, write or allocate beyond what the bytes hold.
#include "harness.h"

#include <cstdint>
#include <cstdio>

#include "world.h"
#include "worldio.h"

namespace
{
    // The input as a stream; written bytes are counted and dropped.
    struct fuzzstream : stream
    {
        const uint8_t *data;
        size_t size, pos;
        long written;

        fuzzstream(const uint8_t *data, size_t size) : data(data), size(size), pos(0), written(0) {}
        void close() override {}
        bool end() override { return pos >= size; }
        int read(void *buf, int len) override
        {
            size_t n = len > 0 ? min(size_t(len), size - pos) : 0;
            memcpy(buf, data + pos, n);
            pos += n;
            return int(n);
        }
        int write(const void *buf, int len) override
        {
            written += len;
            return len;
        }
    };

    bool setup()
    {
        // The console goes to standard output; the fuzzer reports on stderr.
        if(!freopen("/dev/null", "w", stdout)) return false;
        emptymap(10, true, nullptr, false);
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setup();
    (void)ready;
    fuzzstream f(data, size);
    octaheader hdr;
    compatheader chdr;
    if(readmapheader(&f, "fuzz.ogz", hdr, chdr)) readmapbody(&f, "fuzz.ogz", "fuzz", hdr, chdr, true);
    fuzzstream out(nullptr, 0);
    writemapdata(&out, false);
    return 0;
}
