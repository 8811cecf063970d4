// The size an image file claims in its header, read before the decoder sees
// the file: the decoder allocates whatever the header says, so a damaged or
// hostile header is refused here first.
#include "cube.h"
#include "imagedecoders.h"
#include "texture.h"

#include <cctype>

// PNG stores its numbers big-endian.
static uint bigendian32(const uchar *p) { return (uint(p[0]) << 24) | (uint(p[1]) << 16) | (uint(p[2]) << 8) | p[3]; }

// A header field that cannot fit an int claims an impossible size.
static int claimed(long long v) { return v > INT_MAX ? INT_MAX : int(v); }

static bool pngsize(const uchar *head, int len, int &w, int &h)
{
    static const uchar signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
    if(len < 24 || memcmp(head, signature, 8) || memcmp(&head[12], "IHDR", 4)) return false;
    w = claimed(bigendian32(&head[16]));
    h = claimed(bigendian32(&head[20]));
    return true;
}

static bool bmpsize(const uchar *head, int len, int &w, int &h)
{
    if(len < 26 || head[0] != 'B' || head[1] != 'M') return false;
    uint headersize = liluint(&head[14]);
    if(headersize == 12)
    {
        w = lilushort(&head[18]);
        h = lilushort(&head[20]);
        return true;
    }
    // Top-down bitmaps store a negative height.
    w = claimed(llabs((long long)(int)liluint(&head[18])));
    h = claimed(llabs((long long)(int)liluint(&head[22])));
    return true;
}

// The canvas, grown to hold the first frame as the decoder grows it.
static bool gifsize(stream *f, const uchar *head, int len, int &w, int &h)
{
    gifinfo g;
    if(len < 10 || memcmp(head, "GIF8", 4)) return false;
    if(!readgifinfo(f, g))
    {
        w = lilushort(&head[6]);
        h = lilushort(&head[8]);
        return true;
    }
    w = g.canvasw();
    h = g.canvash();
    return true;
}

static bool tgasize(const uchar *head, int len, const char *name, int &w, int &h)
{
    const char *ext = strrchr(name, '.');
    if(len < 18 || !ext || strcasecmp(ext, ".tga")) return false;
    w = lilushort(&head[12]);
    h = lilushort(&head[14]);
    return true;
}

// JPEG keeps its size in the first start-of-frame segment, after any number
// of other segments.
static bool jpegsize(stream *f, int &w, int &h)
{
    jpeginfo j;
    if(!readjpeginfo(f, j)) return false;
    w = j.w;
    h = j.h;
    return true;
}

// PNM (PBM, PGM, PPM) keeps its size as text after its signature, read here
// as SDL_image reads it: blanks and comments skipped, then the first
// character whatever it is, counted as a digit, and the digits after it.
static bool pnmnumber(stream *f, int &n)
{
    int c;
    do
    {
        c = f->getchar();
        if(c == '#') while(c >= 0 && c != '\r' && c != '\n') c = f->getchar();
    }
    while(c >= 0 && isspace(c));
    if(c < 0) return false;
    long long v = 0;
    do
    {
        v = v * 10 + (c - '0');
        if(v > INT_MAX || v < -INT_MAX) v = INT_MAX;
        c = f->getchar();
    }
    while(c >= 0 && isdigit(c));
    n = int(v);
    return true;
}

static bool pnmsize(stream *f, const uchar *head, int len, int &w, int &h)
{
    if(len < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') return false;
    return f->seek(2, SEEK_SET) && pnmnumber(f, w) && pnmnumber(f, h);
}

bool imagefilesize(stream *f, const char *name, int &w, int &h)
{
    uchar head[32];
    if(!f->seek(0, SEEK_SET)) return false;
    int len = f->read(head, sizeof(head));
    if(len <= 0) return false;
    return pngsize(head, len, w, h) || bmpsize(head, len, w, h) || gifsize(f, head, len, w, h) || jpegsize(f, w, h) ||
           tgasize(head, len, name, w, h) || pnmsize(f, head, len, w, h);
}
