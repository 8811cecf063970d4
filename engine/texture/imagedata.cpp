// Images in memory: their size arithmetic and who releases their texels.
#include "cube.h"
#include "glcaps.h"
#include "texture.h"

#include "SDL.h"

// Counts the bytes of an image's mip chain and tracks who releases its texels. The owner field
// decides that: the record itself for an array it allocated, another object paired with freefunc,
// or null for borrowed data. Each new content goes through cleanup first; wrap then names an SDL
// surface as owner, and replace moves everything out of another record.
long long compressedsize(int w, int h, int bpp, int align, int levels)
{
    if(!align) return (long long)w * h * bpp;
    long long size = 0;
    long long lw = w, lh = h;
    loopi(levels)
    {
        lw = max(lw, 1LL);
        lh = max(lh, 1LL);
        // With align set, bpp counts bytes per block: 6x6 at align 4 and bpp 8 rounds up to 2x2
        // blocks, 32 bytes.
        size += bpp * ((lw + align - 1) / align) * ((lh + align - 1) / align);
        if(lw * lh == 1) break;
        lw >>= 1;
        lh >>= 1;
    }
    return size;
}

ImageData::ImageData()
    : w(0), h(0), bpp(0), levels(0), align(0), pitch(0), compressed(0), data(nullptr), owner(nullptr), freefunc(nullptr)
{
}

ImageData::ImageData(int nw, int nh, int nbpp, int nlevels, int nalign, GLenum ncompressed)
    : ImageData()
{
    setdata(nullptr, nw, nh, nbpp, nlevels, nalign, ncompressed);
}

// Whatever the record held before is released first: the new data may be
// someone else's, which the record must then never free.
void ImageData::setdata(uchar *ndata, int nw, int nh, int nbpp, int nlevels, int nalign, GLenum ncompressed)
{
    cleanup();
    w = nw;
    h = nh;
    bpp = nbpp;
    levels = nlevels;
    align = nalign;
    pitch = align ? 0 : w * bpp;
    compressed = ncompressed;
    data = ndata;
    if(data) return;
    data = newarray<uchar>(max(calcsize(), 1));
    owner = this;
}

void ImageData::wrap(SDL_Surface *s)
{
    setdata((uchar *)s->pixels, s->w, s->h, s->format->BytesPerPixel);
    // Must follow setdata, which assumes tightly packed rows and clears the owner.
    pitch = s->pitch;
    owner = s;
    freefunc = (void (*)(void *))SDL_FreeSurface;
}

int ImageData::calcsize() const
{
    if(levels <= 0) return 0;
    return (int)compressedsize(w, h, bpp, align, levels);
}

void ImageData::cleanup()
{
    if(owner == this) delete[] data;
    else if(freefunc) freefunc(owner);
    data = nullptr;
    owner = nullptr;
    freefunc = nullptr;
}

void ImageData::replace(ImageData &d)
{
    cleanup();
    w = d.w;
    h = d.h;
    bpp = d.bpp;
    levels = d.levels;
    align = d.align;
    pitch = d.pitch;
    compressed = d.compressed;
    data = d.data;
    // An array d allocated must name this record as owner, or cleanup would not delete it.
    owner = d.owner == &d ? this : d.owner;
    freefunc = d.freefunc;
    d.data = nullptr;
    d.owner = nullptr;
    d.freefunc = nullptr;
}
