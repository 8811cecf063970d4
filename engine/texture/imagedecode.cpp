// Decoding an image file into a surface. SDL_image decodes most files; the
// kinds it reads wrong or refuses without a reason are put right here, so
// that a picture is never shown wrong and every refusal says why:
// - BMP files of 2-bit pixels (refused by the library), of 16- or 32-bit
//   pixels with bit-field masks (read with masks of the library's own that
//   overlap or are too narrow) and of 32-bit pixels whose fourth byte is
//   unused (read as fully transparent) are read here;
// - BMP files of kinds no decoder here reads (24-bit run-length and
//   Huffman-coded OS/2 files, JPEG or PNG data inside) are refused with
//   that reason instead of the library's misleading one;
// - TGA files stored right to left (refused by the library) are decoded
//   with the direction bit cleared and then mirrored, and colour-mapped TGA
//   files whose map starts past index 0 get their palette moved to the
//   indices the map names (the library puts its first entry at 0).
#include "cube.h"
#include "texture.h"

#include "SDL.h"
#include "SDL_image.h"

#include <new>

namespace
{
    // ---------------------------------------------------------------------
    // BMP

    enum { BI_RGB = 0, BI_BITFIELDS = 3, BI_RLE24 = 4, BI_HUFFMAN = 3, BI_JPEG = 4, BI_PNG = 5, BI_ALPHABITFIELDS = 6 };
    enum { BMPFILEHEADER = 14, BMPHEADERMAX = 124, BMPMASKS = 54 };

    struct bmpinfo
    {
        uint dataoffset, headersize, compression, colours;
        int width, height, bits;
        uint masks[4];
        uchar head[BMPFILEHEADER + BMPHEADERMAX];
    };

    bool readbmpinfo(stream *f, bmpinfo &b)
    {
        memset(&b, 0, sizeof(b));
        if(!f->seek(0, SEEK_SET)) return false;
        int len = f->read(b.head, sizeof(b.head));
        if(len < BMPFILEHEADER + 16 || b.head[0] != 'B' || b.head[1] != 'M') return false;
        b.dataoffset = liluint(&b.head[10]);
        b.headersize = liluint(&b.head[14]);
        if(b.headersize < 16 || b.headersize > BMPHEADERMAX || len < int(BMPFILEHEADER + b.headersize)) return false;
        b.width = int(liluint(&b.head[18]));
        b.height = int(liluint(&b.head[22]));
        b.bits = lilushort(&b.head[28]);
        b.compression = b.headersize >= 20 ? liluint(&b.head[30]) : BI_RGB;
        b.colours = b.headersize >= 36 ? liluint(&b.head[46]) : 0;
        // The masks follow a header of 40 bytes, and are part of the longer
        // ones; the alpha mask is there in headers of 56 bytes and more, and
        // after a short one only when the compression says so.
        bool alpha = b.headersize >= 56 || b.compression == BI_ALPHABITFIELDS;
        loopi(alpha ? 4 : 3) if(BMPMASKS + 4 * (i + 1) <= len) b.masks[i] = liluint(&b.head[BMPMASKS + 4 * i]);
        return true;
    }

    // OS/2 2.x headers are 64 bytes, or 16 to 36 when cut short; they give
    // compression codes 3 and 4 other meanings than Windows headers do.
    bool os2header(const bmpinfo &b) { return b.headersize == 64 || b.headersize < 40; }

    // Why no decoder here reads the file, or null.
    const char *unreadbmp(const bmpinfo &b)
    {
        if(os2header(b) && b.compression == BI_HUFFMAN) return "Huffman-coded BMP files are not read";
        if(os2header(b) && b.compression == BI_RLE24) return "24-bit run-length BMP files are not read";
        if(!os2header(b) && (b.compression == BI_JPEG || b.compression == BI_PNG))
            return "BMP files holding JPEG or PNG data are not read";
        return nullptr;
    }

    bool packedbmp(const bmpinfo &b)
    {
        if(os2header(b)) return false;
        if(b.bits == 32 && b.compression == BI_RGB) return true;
        return (b.bits == 16 || b.bits == 32) && (b.compression == BI_BITFIELDS || b.compression == BI_ALPHABITFIELDS);
    }

    bool twobitbmp(const bmpinfo &b) { return b.bits == 2 && b.compression == BI_RGB; }

    // One channel of a packed pixel: its contiguous mask scaled to 0..255.
    struct channel
    {
        uint mask = 0, max = 0;
        int shift = 0;

        bool set(uint m)
        {
            mask = m;
            if(!m) return true;
            while(!((m >> shift) & 1)) shift++;
            max = m >> shift;
            return !(max & (max + 1));
        }

        uchar value(uint pixel) const
        {
            if(!max) return 0;
            return uchar((((unsigned long long)(pixel & mask) >> shift) * 255 + max / 2) / max);
        }
    };

    // Rows of the file, bottom row first unless the height is negative,
    // each padded to four bytes; f(row in the image, its bytes).
    template<class F> bool eachbmprow(stream *f, const bmpinfo &b, F row)
    {
        int h = b.height < 0 ? -b.height : b.height;
        size_t stride = (size_t(b.width) * b.bits + 31) / 32 * 4;
        uchar *buf = new (std::nothrow) uchar[stride];
        if(!buf || !f->seek(b.dataoffset, SEEK_SET))
        {
            delete[] buf;
            return false;
        }
        bool ok = true;
        for(int i = 0; i < h && ok; i++)
        {
            ok = f->read(buf, int(stride)) == int(stride);
            if(ok) row(b.height < 0 ? i : h - 1 - i, buf);
        }
        delete[] buf;
        return ok;
    }

    SDL_Surface *newsurface(int w, int h, bool alpha)
    {
        return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, alpha ? 32 : 24, 0xFF, 0xFF00, 0xFF0000, alpha ? 0xFF000000 : 0);
    }

    // 16- and 32-bit pixels with their masks (or 32-bit pixels of blue,
    // green, red and an unused byte) into RGB or RGBA.
    SDL_Surface *readpackedbmp(stream *f, const char *name, const bmpinfo &b)
    {
        uint masks[4] = { 0xFF0000, 0xFF00, 0xFF, 0 };
        if(b.compression != BI_RGB) memcpy(masks, b.masks, sizeof(masks));
        channel c[4];
        loopi(4) if(!c[i].set(masks[i]))
        {
            conoutf(CON_ERROR, "image %s has a colour mask of bits apart (0x%X), refusing it", name, masks[i]);
            return nullptr;
        }
        SDL_Surface *s = newsurface(b.width, abs(b.height), masks[3] != 0);
        if(!s) return nullptr;
        int bytes = b.bits / 8, out = s->format->BytesPerPixel;
        bool ok = eachbmprow(f, b, [&](int y, const uchar *src)
        {
            uchar *dst = (uchar *)s->pixels + y * s->pitch;
            loopi(b.width)
            {
                uint pixel = bytes == 2 ? lilushort(&src[i * 2]) : liluint(&src[i * 4]);
                loopk(out) dst[i * out + k] = c[k].value(pixel);
            }
        });
        if(ok) return s;
        SDL_FreeSurface(s);
        conoutf(CON_ERROR, "image %s ends before its pixels do", name);
        return nullptr;
    }

    // 2-bit palette indices into RGB; an index past the palette is black.
    SDL_Surface *readtwobitbmp(stream *f, const char *name, const bmpinfo &b)
    {
        uchar palette[4][3] = {};
        int entries = b.colours && b.colours < 4 ? int(b.colours) : 4;
        if(!f->seek(BMPFILEHEADER + b.headersize, SEEK_SET)) return nullptr;
        loopi(entries)
        {
            uchar bgrx[4];
            if(f->read(bgrx, 4) != 4) break;
            palette[i][0] = bgrx[2];
            palette[i][1] = bgrx[1];
            palette[i][2] = bgrx[0];
        }
        SDL_Surface *s = newsurface(b.width, abs(b.height), false);
        if(!s) return nullptr;
        bool ok = eachbmprow(f, b, [&](int y, const uchar *src)
        {
            uchar *dst = (uchar *)s->pixels + y * s->pitch;
            loopi(b.width)
            {
                int index = (src[i / 4] >> (6 - 2 * (i % 4))) & 3;
                memcpy(&dst[i * 3], palette[index], 3);
            }
        });
        if(ok) return s;
        SDL_FreeSurface(s);
        conoutf(CON_ERROR, "image %s ends before its pixels do", name);
        return nullptr;
    }

    // Whether the file is a BMP of a kind read or refused here; s is then
    // the image, or null after the refusal was logged.
    bool ownbmp(stream *f, const char *name, SDL_Surface *&s)
    {
        bmpinfo b;
        s = nullptr;
        if(!readbmpinfo(f, b)) return false;
        if(const char *why = unreadbmp(b))
        {
            conoutf(CON_ERROR, "image %s: %s, refusing it", name, why);
            return true;
        }
        if(!packedbmp(b) && !twobitbmp(b)) return false;
        if(b.width <= 0 || !b.height)
        {
            conoutf(CON_ERROR, "image %s claims %dx%d pixels, refusing it", name, b.width, b.height);
            return true;
        }
        s = twobitbmp(b) ? readtwobitbmp(f, name, b) : readpackedbmp(f, name, b);
        return true;
    }

    // ---------------------------------------------------------------------
    // TGA

    enum { TGA_HEADER = 18, TGA_RIGHTTOLEFT = 0x10, TGA_COLOURMAPPED = 1, TGA_RLECOLOURMAPPED = 9 };

    struct tgainfo
    {
        bool mirrored = false;
        int mapstart = 0;
    };

    bool istga(const char *name)
    {
        const char *ext = strrchr(name, '.');
        return ext && !strcasecmp(ext, ".tga");
    }

    tgainfo readtgainfo(stream *f, const char *name)
    {
        tgainfo t;
        uchar head[TGA_HEADER];
        if(!istga(name) || !f->seek(0, SEEK_SET) || f->read(head, TGA_HEADER) != TGA_HEADER) return t;
        t.mirrored = (head[17] & TGA_RIGHTTOLEFT) != 0;
        if(head[1] == 1 && (head[2] == TGA_COLOURMAPPED || head[2] == TGA_RLECOLOURMAPPED)) t.mapstart = lilushort(&head[3]);
        return t;
    }

    // Each row reversed, texel by texel.
    void mirror(SDL_Surface *s)
    {
        int bpp = s->format->BytesPerPixel;
        uchar t[4];
        loop(y, s->h)
        {
            uchar *row = (uchar *)s->pixels + y * s->pitch;
            for(int l = 0, r = s->w - 1; l < r; l++, r--)
            {
                memcpy(t, &row[l * bpp], bpp);
                memcpy(&row[l * bpp], &row[r * bpp], bpp);
                memcpy(&row[r * bpp], t, bpp);
            }
        }
    }

    // The library's palette starts at index 0; the file's starts at mapstart.
    bool movepalette(SDL_Surface *s, int mapstart, const char *name)
    {
        SDL_Palette *pal = s->format->palette;
        if(!pal || s->format->BitsPerPixel != 8) return true;
        if(mapstart + pal->ncolors > 256)
        {
            conoutf(CON_ERROR, "image %s has a colour map of indices %d to %d, past 255, refusing it", name, mapstart,
                    mapstart + pal->ncolors - 1);
            return false;
        }
        // An 8-bit surface's palette holds 256 entries whatever ncolors says.
        memmove(&pal->colors[mapstart], pal->colors, pal->ncolors * sizeof(SDL_Color));
        memset(pal->colors, 0, mapstart * sizeof(SDL_Color));
        pal->ncolors += mapstart;
        if(s->flags & SDL_SRCCOLORKEY) SDL_SetColorKey(s, SDL_SRCCOLORKEY, s->format->colorkey + mapstart);
        return true;
    }

    // The whole file in memory with the direction bit cleared.
    SDL_RWops *lefttoright(stream *f, uchar *&copy)
    {
        long long size = f->size();
        copy = nullptr;
        if(size < TGA_HEADER || size > INT_MAX || !f->seek(0, SEEK_SET)) return nullptr;
        copy = new (std::nothrow) uchar[size];
        if(!copy || f->read(copy, int(size)) != int(size)) return nullptr;
        copy[17] &= ~TGA_RIGHTTOLEFT;
        return SDL_RWFromMem(copy, int(size));
    }

    // ---------------------------------------------------------------------
    // The library

    // A decoded surface must hold every row it claims, in a pixel size the
    // engine reads: SDL keeps a row's length in 16 bits, and a damaged BMP
    // header decoded to 64-byte pixels of 0 bits in rows of 0 bytes.
    bool holdsitsrows(const SDL_Surface *s)
    {
        int bytes = s->format->BytesPerPixel, bits = s->format->BitsPerPixel;
        return bytes >= 1 && bytes <= 4 && bits >= 1 && bits <= 8 * bytes && s->pitch >= (long long)s->w * bytes;
    }

    SDL_Surface *librarydecode(stream *f, const char *name)
    {
        tgainfo tga = readtgainfo(f, name);
        uchar *copy = nullptr;
        SDL_RWops *rw = tga.mirrored ? lefttoright(f, copy) : f->seek(0, SEEK_SET) ? f->rwops() : nullptr;
        if(!rw)
        {
            delete[] copy;
            conoutf(CON_ERROR, "image %s could not be read", name);
            return nullptr;
        }
        const char *ext = strrchr(name, '.');
        SDL_Surface *s = IMG_LoadTyped_RW(rw, 0, (char *)(ext ? ext + 1 : ""));
        SDL_FreeRW(rw);
        delete[] copy;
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
        if(tga.mapstart && !movepalette(s, tga.mapstart, name))
        {
            SDL_FreeSurface(s);
            return nullptr;
        }
        if(tga.mirrored) mirror(s);
        return s;
    }
}

SDL_Surface *decodeimage(stream *f, const char *name)
{
    SDL_Surface *s = nullptr;
    if(ownbmp(f, name, s)) return s;
    return librarydecode(f, name);
}
