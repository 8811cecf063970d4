// Decoding an image file into a surface. SDL_image decodes most files; the
// kinds it reads wrong or refuses without a reason are read by the readers
// of imagedecoders.h, and what it misreads of the rest is put right after
// it, so that a picture is never shown wrong and every refusal says why:
// - BMP files of 2-bit pixels, of plain or masked 16- and 32-bit pixels
//   (bmpdecode.cpp), and every TGA file (tgadecode.cpp), are read here;
// - truecolour PNG files with a transparency chunk are read through libpng
//   (pngdecode.cpp);
// - CMYK JPEG files become RGB (jpegdecode.cpp), and a GIF's first frame is
//   put on its canvas (gifdecode.cpp).
#include "cube.h"
#include "imagedecoders.h"
#include "texture.h"

#include "SDL.h"
#include "SDL_image.h"

uchar widenbits(uint v, int bits)
{
    if(bits >= 8) return uchar(v >> (bits - 8));
    uint out = 0;
    int filled = 0;
    for(; filled < 8; filled += bits) out = (out << bits) | v;
    return uchar(out >> (filled - 8));
}

bool pixelchannel::set(uint m)
{
    mask = m;
    shift = bits = 0;
    if(!m) return true;
    while(!((m >> shift) & 1)) shift++;
    uint top = m >> shift;
    while(bits < 32 && ((top >> bits) & 1)) bits++;
    return bits == 32 || !(top >> bits);
}

bool bytereader::read(uchar *out, int n)
{
    while(n > 0)
    {
        if(pos == len)
        {
            len = f->read(buf, sizeof(buf));
            pos = 0;
            if(len <= 0)
            {
                len = 0;
                return false;
            }
        }
        int part = min(n, len - pos);
        if(out)
        {
            memcpy(out, &buf[pos], part);
            out += part;
        }
        pos += part;
        n -= part;
    }
    return true;
}

bool bytereader::skip(int n) { return read(nullptr, n); }

SDL_Surface *newrgbsurface(int w, int h, bool alpha)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, alpha ? 32 : 24, 0xFF, 0xFF00, 0xFF0000, alpha ? 0xFF000000 : 0);
}

namespace
{
    // A decoded surface must hold every row it claims, in a pixel size the
    // engine reads: SDL keeps a row's length in 16 bits, and a damaged BMP
    // header decoded to 64-byte pixels of 0 bits in rows of 0 bytes.
    bool holdsitsrows(const SDL_Surface *s)
    {
        int bytes = s->format->BytesPerPixel, bits = s->format->BitsPerPixel;
        return bytes >= 1 && bytes <= 4 && bits >= 1 && bits <= 8 * bytes && s->pitch >= (long long)s->w * bytes;
    }

    // What the library makes of CMYK JPEGs and of GIF frames off their
    // canvas, put right; null (the surface freed) when it cannot be.
    SDL_Surface *putright(stream *f, SDL_Surface *s)
    {
        jpeginfo j;
        if(readjpeginfo(f, j)) return j.components == 4 && s->format->BytesPerPixel == 4 ? cmyktorgb(s, j.adobe) : s;
        gifinfo g;
        if(readgifinfo(f, g)) return ongifcanvas(s, g);
        return s;
    }

    SDL_Surface *librarydecode(stream *f, const char *name)
    {
        SDL_RWops *rw = f->seek(0, SEEK_SET) ? f->rwops() : nullptr;
        if(!rw)
        {
            conoutf(CON_ERROR, "image %s could not be read", name);
            return nullptr;
        }
        const char *ext = strrchr(name, '.');
        SDL_Surface *s = IMG_LoadTyped_RW(rw, 0, (char *)(ext ? ext + 1 : ""));
        SDL_FreeRW(rw);
        if(!s)
        {
            conoutf(CON_ERROR, "image %s could not be decoded: %s", name, IMG_GetError());
            return nullptr;
        }
        if(!holdsitsrows(s))
        {
            conoutf(CON_ERROR, "image %s decodes to %dx%d pixels of %d bytes in rows of %d bytes, refusing it", name, s->w,
                    s->h, s->format->BytesPerPixel, s->pitch);
            SDL_FreeSurface(s);
            return nullptr;
        }
        s = putright(f, s);
        if(!s) conoutf(CON_ERROR, "image %s decodes to pixels that could not be put right, refusing it", name);
        return s;
    }
}

SDL_Surface *decodeimage(stream *f, const char *name)
{
    SDL_Surface *s = nullptr;
    if(ownbmp(f, name, s) || owntga(f, name, s) || keyedpng(f, name, s) || refusedgif(f, name)) return s;
    return librarydecode(f, name);
}
