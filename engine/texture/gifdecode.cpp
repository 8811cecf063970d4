// GIF headers, and the first frame put on its canvas. A GIF is a logical
// screen on which each frame takes a rectangle of its own; SDL_image
// decodes the first frame alone, so a frame smaller than the screen, or
// placed off its corner, gave the image the frame's size. Other decoders
// give the screen's (grown to hold the frame), with the frame at its place.
#include "cube.h"
#include "imagedecoders.h"

#include "SDL.h"

namespace
{
    enum { SCREEN = 13, FRAME = 9, EXTENSION = 0x21, IMAGE = 0x2C, COLOURTABLE = 0x80, MAXCODESIZE = 11 };

    int tableentries(uchar flags) { return 2 << (flags & 7); }

    // An extension's blocks up to the empty one that ends them.
    bool skipblocks(stream *f)
    {
        for(;;)
        {
            int len = f->getchar();
            if(len <= 0) return len == 0;
            if(!f->skip(len)) return false;
        }
    }

    void fill(uchar *texel, const uchar *rgb, int bpp, uchar alpha)
    {
        memcpy(texel, rgb, 3);
        if(bpp == 4) texel[3] = alpha;
    }
}

bool readgifinfo(stream *f, gifinfo &g)
{
    uchar screen[SCREEN];
    if(!f->seek(0, SEEK_SET) || f->read(screen, SCREEN) != SCREEN || memcmp(screen, "GIF8", 4)) return false;
    g.screenw = lilushort(&screen[6]);
    g.screenh = lilushort(&screen[8]);
    g.background = screen[11];
    g.globalmap = (screen[10] & COLOURTABLE) != 0;
    memset(g.globalcolours, 0, sizeof(g.globalcolours));
    if(g.globalmap)
    {
        int bytes = 3 * tableentries(screen[10]);
        if(f->read(g.globalcolours, bytes) != bytes) return false;
    }
    for(int blocks = 0; blocks < 4096; blocks++)
    {
        int kind = f->getchar();
        if(kind == IMAGE)
        {
            uchar frame[FRAME];
            if(f->read(frame, FRAME) != FRAME) return false;
            g.x = lilushort(&frame[0]);
            g.y = lilushort(&frame[2]);
            g.w = lilushort(&frame[4]);
            g.h = lilushort(&frame[6]);
            if(frame[8] & COLOURTABLE && !f->skip(3 * tableentries(frame[8]))) return false;
            g.codesize = f->getchar();
            return g.codesize >= 0;
        }
        if(kind != EXTENSION || f->getchar() < 0 || !skipblocks(f)) return false;
    }
    return false;
}

bool refusedgif(stream *f, const char *name)
{
    uchar signature[4];
    if(!f->seek(0, SEEK_SET) || f->read(signature, 4) != 4 || memcmp(signature, "GIF8", 4)) return false;
    gifinfo g;
    if(!readgifinfo(f, g)) conoutf(CON_ERROR, "image %s ends before its first frame does, refusing it", name);
    else if(!g.w || !g.h) conoutf(CON_ERROR, "image %s has a first frame of %dx%d pixels, refusing it", name, g.w, g.h);
    else if(g.codesize > MAXCODESIZE)
        conoutf(CON_ERROR, "image %s has codes of %d bits, past the format's 12, refusing it", name, g.codesize + 1);
    else return false;
    return true;
}

SDL_Surface *ongifcanvas(SDL_Surface *frame, const gifinfo &g)
{
    int w = g.canvasw(), h = g.canvash();
    if(!g.x && !g.y && frame->w == w && frame->h == h) return frame;
    SDL_Palette *pal = frame->format->palette;
    bool keyed = (frame->flags & SDL_SRCCOLORKEY) != 0;
    SDL_Surface *canvas = pal && frame->format->BytesPerPixel == 1 ? newrgbsurface(w, h, keyed) : nullptr;
    if(canvas)
    {
        int bpp = canvas->format->BytesPerPixel;
        static const uchar black[3] = { 0, 0, 0 };
        const uchar *background = g.globalmap ? g.globalcolours[g.background] : black;
        loop(y, h) loop(x, w) fill((uchar *)canvas->pixels + y * canvas->pitch + x * bpp, keyed ? black : background, bpp, 0);
        loop(y, min(frame->h, h - g.y)) loop(x, min(frame->w, w - g.x))
        {
            int index = ((const uchar *)frame->pixels)[y * frame->pitch + x];
            uchar *texel = (uchar *)canvas->pixels + (g.y + y) * canvas->pitch + (g.x + x) * bpp;
            if(keyed && uint(index) == frame->format->colorkey) fill(texel, black, bpp, 0);
            else if(index >= pal->ncolors) fill(texel, black, bpp, 255);
            else
            {
                const SDL_Color &c = pal->colors[index];
                const uchar rgb[3] = { c.r, c.g, c.b };
                fill(texel, rgb, bpp, 255);
            }
        }
    }
    SDL_FreeSurface(frame);
    return canvas;
}
