// Truecolour PNG files with a transparency chunk, read here through libpng.
// SDL_image hands them back as RGB with a colour key, which for 16-bit
// files it takes from the low bytes of the key's samples while it keeps
// the high bytes of the pixels, and 16 bits cut to 8 no longer tell the
// keyed colour from its neighbours. libpng compares the full samples
// before the pixels are cut to 8 bits, so exactly the keyed texels are
// transparent, as other decoders give them.
#include "cube.h"
#include "imagedecoders.h"

#include "SDL.h"

#include <png.h>

namespace
{
    enum { SIGNATURE = 8, CHUNKHEAD = 8, IHDRSIZE = 13, TRUECOLOUR = 2 };

    uint bigendian(const uchar *p) { return (uint(p[0]) << 24) | (uint(p[1]) << 16) | (uint(p[2]) << 8) | p[3]; }

    // A truecolour image whose chunks before its first IDAT hold a tRNS.
    bool keyedtruecolour(stream *f)
    {
        static const uchar signature[SIGNATURE] = { 137, 80, 78, 71, 13, 10, 26, 10 };
        uchar head[SIGNATURE + CHUNKHEAD + IHDRSIZE];
        if(!f->seek(0, SEEK_SET) || f->read(head, sizeof(head)) != int(sizeof(head))) return false;
        if(memcmp(head, signature, SIGNATURE) || memcmp(&head[12], "IHDR", 4) || head[25] != TRUECOLOUR) return false;
        long at = SIGNATURE + CHUNKHEAD + bigendian(&head[8]) + 4;
        for(int chunks = 0; chunks < 1024; chunks++)
        {
            uchar chunk[CHUNKHEAD];
            if(!f->seek(at, SEEK_SET) || f->read(chunk, CHUNKHEAD) != CHUNKHEAD) return false;
            if(!memcmp(&chunk[4], "tRNS", 4)) return true;
            if(!memcmp(&chunk[4], "IDAT", 4) || !memcmp(&chunk[4], "IEND", 4)) return false;
            uint len = bigendian(chunk);
            if(len > 0x7FFFFFFF) return false;
            at += CHUNKHEAD + long(len) + 4;
        }
        return false;
    }

    // What went wrong, for the message; libpng's own text or the reader's.
    struct pngerror
    {
        string why;
    };

    void failed(png_structp png, png_const_charp message)
    {
        pngerror *e = (pngerror *)png_get_error_ptr(png);
        copystring(e->why, message);
        png_longjmp(png, 1);
    }

    void ignorewarning(png_structp, png_const_charp) {}

    void readbytes(png_structp png, png_bytep out, png_size_t len)
    {
        stream *f = (stream *)png_get_io_ptr(png);
        if(len > INT_MAX || f->read(out, int(len)) != int(len)) png_error(png, "the file ends before its image does");
    }

    // The image as RGBA bytes; null with e.why set when libpng refuses it.
    // Nothing that needs a destructor lives here: a refusal leaves it by a
    // long jump.
    SDL_Surface *readrgba(png_structp png, png_infop info, pngerror &e)
    {
        SDL_Surface *volatile s = nullptr;
        png_bytep *volatile rows = nullptr;
        if(setjmp(png_jmpbuf(png)))
        {
            delete[] rows;
            if(s) SDL_FreeSurface(s);
            return nullptr;
        }
        png_read_info(png, info);
        png_set_tRNS_to_alpha(png);
        png_set_strip_16(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
        if(png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "its pixels do not widen to RGBA");
        s = newrgbsurface(w, h, true);
        if(!s) png_error(png, "there is no memory for its pixels");
        rows = new png_bytep[h];
        loopi(h) rows[i] = (png_bytep)s->pixels + i * s->pitch;
        png_read_image(png, rows);
        delete[] rows;
        return s;
    }
}

bool keyedpng(stream *f, const char *name, SDL_Surface *&s)
{
    s = nullptr;
    if(!keyedtruecolour(f)) return false;
    pngerror e;
    copystring(e.why, "it could not be read");
    png_structp png = f->seek(0, SEEK_SET) ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &e, failed, ignorewarning) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if(info)
    {
        png_set_read_fn(png, f, readbytes);
        s = readrgba(png, info, e);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if(!s) conoutf(CON_ERROR, "image %s could not be decoded: %s", name, e.why);
    return true;
}
