// TGA files, read here rather than by SDL_image, which refuses grey with
// alpha and files stored right to left, puts the first entry of a colour
// map at index 0 wherever the map starts, reads 16-bit colours dark (white
// as 248) and takes a file cut short for a black picture. Read here:
// colour-mapped pixels of 8 bits (maps of 15, 16, 24 and 32 bits),
// true-colour pixels of 15, 16, 24 and 32 bits, grey of 8 bits and grey
// with alpha of 16, plain or run-length, in any order of rows and columns.
// A file that ends before its header says it does is refused, and so are
// the kinds not read (Huffman-coded or interleaved files, other depths).
#include "cube.h"
#include "imagedecoders.h"

#include "SDL.h"

namespace
{
    enum { HEADER = 18, RIGHTTOLEFT = 0x10, TOPDOWN = 0x20, INTERLEAVED = 0xC0, RUNLENGTH = 8 };
    enum { NOIMAGE = 0, COLOURMAPPED = 1, TRUECOLOUR = 2, GREY = 3 };

    struct tgaheader
    {
        int idlength, maptype, type, mapstart, maplength, mapbits, w, h, bits, descriptor;

        int kind() const { return type & ~RUNLENGTH; }
        bool runlength() const { return (type & RUNLENGTH) != 0; }
        int pixelbytes() const { return (bits + 7) / 8; }
        int mapbytes() const { return (mapbits + 7) / 8; }
        // 16-bit colours carry alpha in their top bit only when the
        // descriptor counts an alpha bit; 32-bit ones always do.
        bool alpha() const
        {
            if(kind() == COLOURMAPPED) return mapbits == 32;
            return bits == 32 || (kind() == TRUECOLOUR && bits == 16 && (descriptor & 0xF));
        }
    };

    bool istga(const char *name)
    {
        const char *ext = strrchr(name, '.');
        return ext && !strcasecmp(ext, ".tga");
    }

    void readheader(const uchar *b, tgaheader &t)
    {
        t.idlength = b[0];
        t.maptype = b[1];
        t.type = b[2];
        t.mapstart = lilushort(&b[3]);
        t.maplength = lilushort(&b[5]);
        t.mapbits = b[7];
        t.w = lilushort(&b[12]);
        t.h = lilushort(&b[14]);
        t.bits = b[16];
        t.descriptor = b[17];
    }

    bool depthread(const tgaheader &t)
    {
        switch(t.kind())
        {
            case COLOURMAPPED: return t.bits == 8;
            case TRUECOLOUR: return t.bits == 15 || t.bits == 16 || t.bits == 24 || t.bits == 32;
            case GREY: return t.bits == 8 || t.bits == 16;
            default: return false;
        }
    }

    bool mapread(const tgaheader &t)
    {
        return t.mapbits == 15 || t.mapbits == 16 || t.mapbits == 24 || t.mapbits == 32;
    }

    // Why the file is not read, or null.
    const char *unreadtga(const tgaheader &t, string &why)
    {
        if(t.kind() == NOIMAGE) return "the file holds no image";
        if(t.type > 11 || t.kind() > GREY) formatstring(why)("TGA files of image type %d are not read", t.type);
        else if(t.descriptor & INTERLEAVED) return "interleaved TGA files are not read";
        else if(!depthread(t)) formatstring(why)("%d-bit pixels of image type %d are not read", t.bits, t.type);
        else if(t.kind() == COLOURMAPPED && t.maptype != 1) return "its pixels name colours but it holds no colour map";
        else if(t.maptype > 1) formatstring(why)("colour maps of type %d are not read", t.maptype);
        else if(t.kind() == COLOURMAPPED && !mapread(t))
            formatstring(why)("colour maps of %d-bit entries are not read", t.mapbits);
        else return nullptr;
        return why;
    }

    // A 16-bit colour of 5 bits each as RGB, with its top bit as alpha.
    void colour16(uint v, uchar *out, bool alpha)
    {
        out[0] = widenbits((v >> 10) & 0x1F, 5);
        out[1] = widenbits((v >> 5) & 0x1F, 5);
        out[2] = widenbits(v & 0x1F, 5);
        if(alpha) out[3] = v & 0x8000 ? 255 : 0;
    }

    // A stored colour (blue, green, red, then alpha; or 16 bits) as RGB or
    // RGBA.
    void colour(const uchar *in, int bits, uchar *out, bool alpha)
    {
        if(bits <= 16)
        {
            colour16(lilushort(in), out, alpha);
            return;
        }
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if(alpha) out[3] = bits == 32 ? in[3] : 255;
    }

    // The colour map's entries as texels of the image; an index outside
    // the map is black.
    struct colourmap
    {
        vector<uchar> texels;
        int start = 0, length = 0, bpp = 3;

        bool read(bytereader &r, const tgaheader &t)
        {
            start = t.mapstart;
            length = t.maplength;
            bpp = t.alpha() ? 4 : 3;
            int bytes = t.mapbytes();
            uchar *out = texels.pad(length * bpp), entry[4];
            loopi(length)
            {
                if(!r.read(entry, bytes)) return false;
                colour(entry, t.mapbits, &out[i * bpp], bpp == 4);
            }
            return true;
        }

        void lookup(int index, uchar *out) const
        {
            int i = index - start;
            if(i >= 0 && i < length) memcpy(out, &texels[i * bpp], bpp);
            else
            {
                memset(out, 0, bpp);
                if(bpp == 4) out[3] = 255;
            }
        }
    };

    // The stored pixels in order, through the run-length packets when the
    // file has them; a packet may run on from one row into the next.
    struct pixelreader
    {
        bytereader &r;
        int bytes;
        bool runlength;
        int left = 0;
        bool repeat = false;
        uchar value[4];

        pixelreader(bytereader &r, int bytes, bool runlength) : r(r), bytes(bytes), runlength(runlength) {}

        bool next(uchar *out)
        {
            if(!runlength) return r.read(out, bytes);
            if(!left)
            {
                uchar packet;
                if(!r.read(&packet, 1)) return false;
                left = (packet & 0x7F) + 1;
                repeat = (packet & 0x80) != 0;
                if(repeat && !r.read(value, bytes)) return false;
            }
            left--;
            if(!repeat) return r.read(out, bytes);
            memcpy(out, value, bytes);
            return true;
        }
    };

    SDL_Surface *newsurface(const tgaheader &t)
    {
        if(t.kind() != GREY) return newrgbsurface(t.w, t.h, t.alpha());
        if(t.bits == 16) return SDL_CreateRGBSurface(SDL_SWSURFACE, t.w, t.h, 16, 0xFF, 0xFF00, 0, 0);
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, t.w, t.h, 8, 0, 0, 0, 0);
        if(!s) return nullptr;
        SDL_Color levels[256];
        loopi(256) levels[i].r = levels[i].g = levels[i].b = uchar(i);
        SDL_SetColors(s, levels, 0, 256);
        return s;
    }

    // Grey (and alpha) as stored; colours through the map or as they are.
    void texel(const tgaheader &t, const colourmap &map, const uchar *stored, uchar *out)
    {
        switch(t.kind())
        {
            case GREY: memcpy(out, stored, t.pixelbytes()); break;
            case COLOURMAPPED: map.lookup(stored[0], out); break;
            default: colour(stored, t.bits, out, t.alpha()); break;
        }
    }

    bool readpixels(bytereader &r, const tgaheader &t, const colourmap &map, SDL_Surface *s)
    {
        pixelreader pixels(r, t.pixelbytes(), t.runlength());
        int bpp = s->format->BytesPerPixel;
        bool mirrored = (t.descriptor & RIGHTTOLEFT) != 0, topdown = (t.descriptor & TOPDOWN) != 0;
        uchar stored[4];
        loop(y, t.h)
        {
            uchar *row = (uchar *)s->pixels + (topdown ? y : t.h - 1 - y) * s->pitch;
            loop(x, t.w)
            {
                if(!pixels.next(stored)) return false;
                texel(t, map, stored, &row[(mirrored ? t.w - 1 - x : x) * bpp]);
            }
        }
        return true;
    }

    SDL_Surface *readtga(stream *f, const char *name, const tgaheader &t)
    {
        bytereader r(f);
        colourmap map;
        // A map beside pixels of their own colours is skipped.
        bool mapped = t.kind() == COLOURMAPPED, skipmap = t.maptype == 1 && !mapped;
        if(!r.skip(HEADER + t.idlength) || (mapped && !map.read(r, t)) || (skipmap && !r.skip(t.maplength * t.mapbytes())))
        {
            conoutf(CON_ERROR, "image %s ends before its colour map does, refusing it", name);
            return nullptr;
        }
        SDL_Surface *s = newsurface(t);
        if(!s) return nullptr;
        if(readpixels(r, t, map, s)) return s;
        SDL_FreeSurface(s);
        conoutf(CON_ERROR, "image %s ends before its pixels do, refusing it", name);
        return nullptr;
    }
}

bool owntga(stream *f, const char *name, SDL_Surface *&s)
{
    s = nullptr;
    uchar head[HEADER];
    if(!istga(name)) return false;
    if(!f->seek(0, SEEK_SET) || f->read(head, HEADER) != HEADER || !f->seek(0, SEEK_SET))
    {
        conoutf(CON_ERROR, "image %s ends before its header does, refusing it", name);
        return true;
    }
    tgaheader t;
    readheader(head, t);
    string why;
    if(const char *reason = unreadtga(t, why)) conoutf(CON_ERROR, "image %s: %s, refusing it", name, reason);
    else if(!t.w || !t.h) conoutf(CON_ERROR, "image %s claims %dx%d pixels, refusing it", name, t.w, t.h);
    else s = readtga(f, name, t);
    return true;
}
