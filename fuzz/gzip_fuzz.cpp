// Gzip streams, which every map file is: the input is read through the gzip
// reader to its end, read again after seeking back to the start and to a
// third of the way (the reader rewinds by starting over), and must give the
// same bytes each time. The input is also written through both gzip writers
// and read back, which must give it back whole.
#include "harness.h"
#include "fuzzstreams.h"

#include "cube.h"
#include "gzblocks.h"

namespace
{
    // A reader keeps at most this much of what it inflates (a gzip bomb of
    // the largest input inflates to about this).
    enum { MAXKEPT = 1 << 24, PIECE = 3000 };

    std::string readall(stream *s)
    {
        std::string out;
        char buf[PIECE];
        for(int n; out.size() < MAXKEPT && (n = s->read(buf, sizeof(buf))) > 0;) out.append(buf, size_t(n));
        return out;
    }

    void readback(const std::string &gz, const std::string &expected, const char *writer)
    {
        inputstream in((const uint8_t *)gz.data(), gz.size());
        stream *s = opengzfile(nullptr, "rb", &in);
        if(!s) fuzzharness::fault(writer);
        if(readall(s) != expected || s->failed()) fuzzharness::fault(writer);
        delete s;
    }

}

// What the engine's writers make of a few texts: the gzip stream with and
// without compression, and the block writer.
void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    fuzzharness::setup();
    const std::string texts[] = { "", "OCTA", std::string(5000, 'a') + "then something else", "\x01\x02\x03\xff\xfe" };
    int n = 0;
    for(const std::string &text : texts) for(int level : { 0, 1, 9 })
    {
        std::string gz;
        sinkstream out(&gz);
        stream *s = opengzfile(nullptr, "wb", &out, level);
        s->write(text.data(), int(text.size()));
        delete s;
        seeds.push_back({ "gzstream-" + std::to_string(n++) + ".gz", gz });
    }
    std::string blocks;
    sinkstream out(&blocks);
    std::string big(5 * GZBLOCKSIZE / 4, 'x');
    writegzblocks(&out, (const uchar *)big.data(), big.size(), 6, 1);
    seeds.push_back({ "gzblocks.gz", blocks });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::setup();
    inputstream in(data, size);
    if(stream *s = opengzfile(nullptr, "rb", &in))
    {
        std::string first = readall(s);
        if(long(first.size()) > s->tell() && first.size() < MAXKEPT) fuzzharness::fault("the reader gave more than it counts");
        if(s->seek(0, SEEK_SET) && readall(s) != first) fuzzharness::fault("a second read from the start differs");
        size_t third = first.size() / 3;
        if(s->seek(long(third), SEEK_SET))
        {
            std::string rest = readall(s);
            if(rest != first.substr(third, rest.size())) fuzzharness::fault("a read after a seek differs");
        }
        delete s;
    }

    std::string input((const char *)data, size), gz, blocks;
    sinkstream out(&gz);
    stream *w = opengzfile(nullptr, "wb", &out, size ? data[0] % 10 : 6);
    if(!w || w->write(data, int(size)) != int(size)) fuzzharness::fault("the gzip writer did not take the input");
    delete w;
    readback(gz, input, "what the gzip writer wrote does not read back");
    sinkstream blockout(&blocks);
    if(!writegzblocks(&blockout, data, size, 6, 1)) fuzzharness::fault("the block writer failed");
    readback(blocks, input, "what the block writer wrote does not read back");
    return 0;
}
