// The readers behind decodeimage (imagedecode.cpp), each in the file of its
// format: the kinds of image file SDL_image reads wrong or not at all are
// read here, and what it hands back of others is put right. A reader's own
// refusals name the file and the reason.
#ifndef KORVEX_IMAGEDECODERS_H
#define KORVEX_IMAGEDECODERS_H

#include "cube.h"

struct SDL_Surface;

// A surface of RGB bytes, or RGBA with alpha; null when it cannot be made.
SDL_Surface *newrgbsurface(int w, int h, bool alpha);

// A value of bits bits as 8 bits: a narrower one widened by repeating its
// bits, as other decoders do (5 bits of 31 give 255, of 3 give 24), a
// wider one cut to its top 8.
uchar widenbits(uint v, int bits);

// One channel of a packed pixel: its contiguous mask, its value as 8 bits.
struct pixelchannel
{
    uint mask = 0;
    int shift = 0, bits = 0;

    // False when the mask's bits are not next to one another.
    bool set(uint m);
    uchar value(uint pixel) const { return bits ? widenbits((pixel & mask) >> shift, bits) : 0; }
};

// Reads that stop at the end of the file, a block at a time.
struct bytereader
{
    stream *f;
    uchar buf[1 << 12];
    int pos = 0, len = 0;

    explicit bytereader(stream *f) : f(f) {}
    // False when the file ends first.
    bool read(uchar *out, int n);
    bool skip(int n);
};

// Readers of whole files: whether the file is one of the kinds the reader
// reads; s is then the image, or null once the refusal was logged.
bool ownbmp(stream *f, const char *name, SDL_Surface *&s);      // bmpdecode.cpp
bool owntga(stream *f, const char *name, SDL_Surface *&s);      // tgadecode.cpp
bool keyedpng(stream *f, const char *name, SDL_Surface *&s);    // pngdecode.cpp

// JPEG (jpegdecode.cpp): the first frame's size and channels, and whether
// an Adobe segment says four channels are stored inverted, read up to the
// scan. False when the file is no JPEG or ends before its frame header.
struct jpeginfo
{
    int w = 0, h = 0, components = 0;
    bool adobe = false;
};
bool readjpeginfo(stream *f, jpeginfo &j);
// SDL_image hands a CMYK JPEG back as the four stored bytes of each pixel
// under the masks of BGRA; they become RGB here. s is freed.
SDL_Surface *cmyktorgb(SDL_Surface *s, bool inverted);

// GIF (gifdecode.cpp): the logical screen and where the first frame lies
// on it. The canvas is the screen grown to hold the frame, as other
// decoders take it. False when the file is no GIF or ends before its
// first frame.
struct gifinfo
{
    int screenw = 0, screenh = 0, background = 0;
    bool globalmap = false;
    uchar globalcolours[256][3];
    int x = 0, y = 0, w = 0, h = 0;
    int codesize = 0;   // of the frame's LZW codes, less one

    int canvasw() const { return max(screenw, x + w); }
    int canvash() const { return max(screenh, y + h); }
};
bool readgifinfo(stream *f, gifinfo &g);
// Whether a file of GIF's signature is refused before the library sees it
// (logged): one that ends before its first frame, a frame of no pixels (the
// library writes through a null row), and codes wider than the format's 12
// bits (the library's tables overflow, or it loops for ever).
bool refusedgif(stream *f, const char *name);
// SDL_image decodes the first frame alone, at its own size; it is put on
// the canvas at its place here, the rest of the canvas transparent when
// the frame has a transparent colour, else of the background colour. The
// frame is freed; a frame that fills the canvas is returned as it is.
SDL_Surface *ongifcanvas(SDL_Surface *frame, const gifinfo &g);

#endif
