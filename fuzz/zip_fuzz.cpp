// Zip archives as a map's or a package's archive is mounted: the input is
// written to a file, mounted, and every entry is read whole, in pieces, after
// seeks and alongside another entry of the same archive (they share one open
// file), then the archive is unmounted. Nothing outside the archive may be
// read, and no entry may give more than its size.
#include "harness.h"

#include "cube.h"
#include "zip.h"

namespace
{
    const char *const ARCHIVE = "fuzz.zip";
    enum { MAXENTRIES = 256, CHUNK = 4096 };

    // Reads the stream to its end in pieces; the bytes it gave.
    long readall(stream *s, long limit)
    {
        static uchar buf[CHUNK];
        long total = 0;
        for(int n; total <= limit && (n = s->read(buf, sizeof(buf))) > 0;) total += n;
        return total;
    }

    void check(stream *s, const char *what)
    {
        long size = s->size(), got = readall(s, size);
        if(size >= 0 && got > size) fuzzharness::fault(what);
    }

    void readentry(const char *name, const char *other)
    {
        stream *s = openzipfile(name, "rb");
        if(!s) return;
        check(s, "an entry gave more than its size");
        long size = s->size();
        // Back to the middle, to the start, past the end.
        if(s->seek(size / 2, SEEK_SET)) readall(s, size);
        if(s->seek(0, SEEK_SET)) check(s, "an entry read again gave more than its size");
        s->seek(0, SEEK_END);
        s->tell();
        s->seek(-1, SEEK_CUR);
        s->getchar();
        // Two streams of one archive, read by turns.
        if(stream *t = openzipfile(other, "rb"))
        {
            uchar a[97], b[97];
            s->seek(0, SEEK_SET);
            for(int i = 0; i < 8 && (s->read(a, sizeof(a)) > 0) + (t->read(b, sizeof(b)) > 0); i++) {}
            delete t;
        }
        delete s;
        int len = 0;
        delete[] loadfile(name, &len);
    }
}

// Seeds come from tools/makefuzzseeds.py: the project has no zip writer.
void fuzzharness::writeseeds(std::vector<seed> &seeds) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::setup();
    if(!fuzzharness::writehomefile(ARCHIVE, std::string((const char *)data, size))) fuzzharness::fault("cannot write the archive");
    if(!addzip(ARCHIVE)) return 0;
    ziparchive *arch = findzip(ARCHIVE);
    if(!arch) fuzzharness::fault("a mounted archive is not found");
    vector<const char *> names;
    zipentries(arch, names);
    for(int i = 0; i < names.length() && i < MAXENTRIES; i++) readentry(names[i], names[(i + 1) % names.length()]);
    if(!removezip(ARCHIVE)) fuzzharness::fault("the archive does not unmount");
    return 0;
}
