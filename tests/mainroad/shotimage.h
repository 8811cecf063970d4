// A screenshot the client wrote, read back as RGB pixels, top row first.
#ifndef KORVEX_TEST_SHOTIMAGE_H
#define KORVEX_TEST_SHOTIMAGE_H

#include "SDL_image.h"

#include <cstring>
#include <string>
#include <vector>

// Decodes an image file with SDL_image into rows packed without padding, three bytes a pixel
// whatever the file's own format; at needs a load that returned true.
struct shotimage
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;

    bool load(const std::string &file)
    {
        SDL_Surface *s = IMG_Load(file.c_str());
        if(!s) return false;
        w = s->w;
        h = s->h;
        rgb.resize(3 * w * h);
        SDL_LockSurface(s);
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                const unsigned char *p = (const unsigned char *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
                Uint32 pixel = 0;
                // A pixel may have only 3 bytes, and copying a whole Uint32 would take in the next
                // one's first.
                memcpy(&pixel, p, s->format->BytesPerPixel);
                SDL_GetRGB(pixel, s->format, &rgb[3 * (y * w + x)], &rgb[3 * (y * w + x) + 1], &rgb[3 * (y * w + x) + 2]);
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        return true;
    }

    // Unchecked: x and y must lie inside the image. With w 64, at(2, 1) points to byte 198.
    const unsigned char *at(int x, int y) const { return &rgb[3 * (y * w + x)]; }
};

#endif
