// DDS files, the one image format the engine reads itself (block-compressed
// textures beside their images): the header is checked against the file
// before anything is allocated, and every byte of every level it claims is
// read.
#include "harness.h"
#include "fuzzstreams.h"

#include "texture.h"

namespace
{
    // The GL formats the reader knows (GL_COMPRESSED_*_S3TC_DXT*_EXT).
    enum { DXT1RGB = 0x83F0, DXT1RGBA = 0x83F1, DXT3 = 0x83F2, DXT5 = 0x83F3 };
}

// The same blocks under the extended header that newer tools write: the
// FourCC "DX10", then the DXGI format, a 2D texture, no flags, one texture.
static std::string dx10(const std::string &older, uint dxgi)
{
    std::string bytes = older.substr(0, 128);
    memcpy(&bytes[84], "DX10", 4);
    for(uint v : { dxgi, 3u, 0u, 1u, 0u }) for(int i = 0; i < 4; i++) bytes += char(v >> (8 * i));
    return bytes + older.substr(128);
}

// Headers as the engine's DDS writer makes them, of each format, with one
// level or all, over blocks of changing bytes; and of BC1 and BC3 as newer
// tools write them.
void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    fuzzharness::setup();
    static const struct { const char *name; GLenum format; int blocksize; } formats[] = {
        { "dxt1", DXT1RGB, 8 }, { "dxt1a", DXT1RGBA, 8 }, { "dxt3", DXT3, 16 }, { "dxt5", DXT5, 16 }
    };
    static const struct { int w, h; bool mips; } sizes[] = { { 4, 4, false }, { 16, 8, true }, { 1, 1, false }, { 12, 4, true } };
    for(const auto &f : formats) for(const auto &s : sizes)
    {
        int levels = s.mips ? 1 + int(log2(max(s.w, s.h))) : 1;
        long long datasize = compressedsize(s.w, s.h, f.blocksize, 4, levels);
        uchar header[124];
        ddsheader(header, s.w, s.h, levels, uint(compressedsize(s.w, s.h, f.blocksize, 4, 1)), f.format);
        std::string bytes = "DDS " + std::string((const char *)header, sizeof(header));
        for(long long i = 0; i < datasize; i++) bytes += char(i * 29 + 7);
        std::string name = std::string(f.name) + "-" + std::to_string(s.w) + "x" + std::to_string(s.h) + (s.mips ? "-mips" : "");
        seeds.push_back({ name + ".dds", bytes });
        if(f.format == DXT1RGBA) seeds.push_back({ name + "-dx10bc1.dds", dx10(bytes, 71) });
        if(f.format == DXT5) seeds.push_back({ name + "-dx10bc3.dds", dx10(bytes, 77) });
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::setup();
    inputstream f(data, size);
    ImageData d;
    if(!loaddds(&f, "fuzz.dds", d)) return 0;
    int sum = 0, n = d.calcsize();
    for(int i = 0; i < n; i++) sum += d.data[i];
    volatile int kept = sum;
    (void)kept;
    return 0;
}
