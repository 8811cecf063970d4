// BMP files of the kinds SDL_image reads wrong or refuses without a reason:
// - 2-bit pixels (refused by the library), 16- and 32-bit pixels with
//   bit-field masks (read with masks of the library's own that overlap or
//   are too narrow), plain 16-bit pixels of 5 bits a colour (read dark:
//   white as 248) and plain 32-bit pixels whose fourth byte is unused (read
//   as fully transparent) are read here;
// - kinds no decoder here reads (24-bit run-length and Huffman-coded OS/2
//   files, JPEG or PNG data inside) are refused with that reason instead of
//   the library's misleading one.
// The other kinds (1-, 4-, 8- and 24-bit pixels, 4- and 8-bit run-length)
// go to the library.
#include "cube.h"
#include "imagedecoders.h"

#include "SDL.h"

#include <new>

namespace
{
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
        if((b.bits == 16 || b.bits == 32) && b.compression == BI_RGB) return true;
        return (b.bits == 16 || b.bits == 32) && (b.compression == BI_BITFIELDS || b.compression == BI_ALPHABITFIELDS);
    }

    bool twobitbmp(const bmpinfo &b) { return b.bits == 2 && b.compression == BI_RGB; }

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

    // The masks of plain pixels: 5 bits a colour in 16 bits, a byte a
    // colour and one unused in 32.
    void plainmasks(int bits, uint masks[4])
    {
        static const uint plain16[4] = { 0x7C00, 0x3E0, 0x1F, 0 }, plain32[4] = { 0xFF0000, 0xFF00, 0xFF, 0 };
        memcpy(masks, bits == 16 ? plain16 : plain32, 4 * sizeof(uint));
    }

    // 16- and 32-bit pixels with their masks (or plain ones) into RGB or RGBA.
    SDL_Surface *readpackedbmp(stream *f, const char *name, const bmpinfo &b)
    {
        uint masks[4];
        if(b.compression == BI_RGB) plainmasks(b.bits, masks);
        else memcpy(masks, b.masks, sizeof(masks));
        pixelchannel c[4];
        loopi(4) if(!c[i].set(masks[i]))
        {
            conoutf(CON_ERROR, "image %s has a colour mask of bits apart (0x%X), refusing it", name, masks[i]);
            return nullptr;
        }
        SDL_Surface *s = newrgbsurface(b.width, abs(b.height), masks[3] != 0);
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
        SDL_Surface *s = newrgbsurface(b.width, abs(b.height), false);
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
}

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
