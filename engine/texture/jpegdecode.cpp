// JPEG headers, and CMYK JPEG files put right. SDL_image decodes a JPEG of
// four channels (CMYK, or YCCK which libjpeg turns into CMYK) into the
// stored cyan, magenta, yellow and black bytes of each pixel under the
// masks of blue, green, red and alpha: shown so, red and blue swap and
// black becomes transparency. Here the inks become RGB as other decoders
// make them: each colour is what its ink and the black leave of the light,
// (255 - ink) * (255 - black) / 255. Files with an Adobe segment (every
// writer's: Photoshop, libjpeg, ImageMagick, PIL) store the inks inverted.
#include "cube.h"
#include "imagedecoders.h"

#include "SDL.h"

namespace
{
    enum { SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, APP14 = 0xEE };

    int bigendian16(const uchar *p) { return (p[0] << 8) | p[1]; }

    bool startofframe(int type) { return type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC; }

    // The first n bytes of a segment after its length; read counts them.
    bool segmentstart(stream *f, int seglen, uchar *out, int n, int &read)
    {
        if(seglen - 2 < n || f->read(out, n) != n) return false;
        read = n;
        return true;
    }

    // Rounded a * b / 255 for bytes.
    uchar muldiv255(int a, int b)
    {
        int t = a * b + 128;
        return uchar(((t >> 8) + t) >> 8);
    }
}

bool readjpeginfo(stream *f, jpeginfo &j)
{
    uchar head[2];
    if(!f->seek(0, SEEK_SET) || f->read(head, 2) != 2 || head[0] != 0xFF || head[1] != SOI) return false;
    bool frame = false;
    for(int segments = 0; segments < 1024; segments++)
    {
        uchar marker[4];
        if(f->read(marker, 4) != 4 || marker[0] != 0xFF) break;
        int type = marker[1], seglen = bigendian16(&marker[2]);
        if(type == SOS || type == EOI || seglen < 2) break;
        uchar data[6];
        int read = 0;
        if(startofframe(type) && !frame && segmentstart(f, seglen, data, 6, read))
        {
            j.h = bigendian16(&data[1]);
            j.w = bigendian16(&data[3]);
            j.components = data[5];
            frame = true;
        }
        else if(type == APP14 && segmentstart(f, seglen, data, 5, read) && !memcmp(data, "Adobe", 5)) j.adobe = true;
        if(!f->seek(seglen - 2 - read, SEEK_CUR)) break;
    }
    return frame;
}

SDL_Surface *cmyktorgb(SDL_Surface *s, bool inverted)
{
    SDL_Surface *rgb = newrgbsurface(s->w, s->h, false);
    if(rgb)
    {
        int flip = inverted ? 255 : 0;
        loop(y, s->h)
        {
            const uchar *src = (const uchar *)s->pixels + y * s->pitch;
            uchar *dst = (uchar *)rgb->pixels + y * rgb->pitch;
            loop(x, s->w)
            {
                const uchar *ink = &src[x * 4];
                int light = 255 - (ink[3] ^ flip);
                loopk(3) dst[x * 3 + k] = uchar(light - muldiv255(ink[k] ^ flip, light));
            }
        }
    }
    SDL_FreeSurface(s);
    return rgb;
}
