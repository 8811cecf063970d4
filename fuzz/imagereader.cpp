// One image format through the reader every texture, map picture and
// image-tool file goes through (loadsurface: the header check, SDL_image's
// decoder, the engine's conversion to the layouts it uploads), built once
// per format with KORVEX_FUZZ_IMAGE its file extension: SDL_image knows a
// TGA by its name alone. Every byte of each row the image claims is read,
// so a surface smaller than its size says is caught.
#include "harness.h"
#include "fuzzstreams.h"

#include "texture.h"

#include "SDL.h"

namespace
{
    const char *const NAME = "fuzz." KORVEX_FUZZ_IMAGE;

    int checksum(const ImageData &d)
    {
        int sum = 0;
        for(int y = 0; y < d.h; y++)
        {
            const uchar *row = d.data + size_t(y) * d.pitch;
            for(int x = 0; x < d.w * d.bpp; x++) sum += row[x];
        }
        return sum;
    }

    // A small picture with every kind of row the writers meet: runs of
    // one colour, changing colours, and transparency.
    void pattern(ImageData &d, int w, int h, int bpp)
    {
        d.setdata(nullptr, w, h, bpp);
        for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
        {
            uchar *p = &d.data[y * d.pitch + x * bpp];
            bool run = x < w / 2;
            for(int c = 0; c < bpp; c++) p[c] = uchar(run ? 40 * c + y : x * 37 + y * 11 + c * 90);
            if(bpp == 4) p[3] = uchar(x * 255 / max(w - 1, 1));
        }
    }

    int writerformat()
    {
        static const struct { const char *ext; int format; } writers[] = { { "tga", IMG_TGA }, { "bmp", IMG_BMP }, { "png", IMG_PNG } };
        for(const auto &w : writers) if(!strcmp(w.ext, KORVEX_FUZZ_IMAGE)) return w.format;
        return -1;
    }
}

// The engine's own writers (TGA with and without runs, BMP, PNG) of a few
// sizes and layouts; the JPEG seeds and further layouts come from
// tools/makefuzzseeds.py.
void fuzzharness::writeseeds(std::vector<seed> &seeds)
{
    fuzzharness::setup();
    int format = writerformat();
    if(format < 0) return;
    static const struct { int w, h, bpp; } sizes[] = { { 1, 1, 3 }, { 7, 3, 3 }, { 16, 16, 4 }, { 130, 2, 4 }, { 3, 40, 3 } };
    for(int rle = 0; rle < (format == IMG_TGA ? 2 : 1); rle++)
    {
        compresstga = rle;
        for(const auto &s : sizes)
        {
            ImageData d;
            pattern(d, s.w, s.h, s.bpp);
            std::string name = "engine-" + std::to_string(s.w) + "x" + std::to_string(s.h) + "x" + std::to_string(s.bpp) +
                               (rle ? "-rle" : "") + "." KORVEX_FUZZ_IMAGE;
            if(!saveimage(name.c_str(), format, d)) fault("the image writer failed");
            seeds.push_back({ name, readhomefile(name) });
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzharness::setup();
    inputstream f(data, size);
    SDL_Surface *s = loadsurface(&f, NAME);
    if(!s) return 0;
    ImageData d;
    d.wrap(s);
    volatile int sum = checksum(d);
    (void)sum;
    return 0;
}
