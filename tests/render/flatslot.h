// A texture slot whose only image is one flat colour, for frames judged by
// the colour the screen shows.
#ifndef KORVEX_TEST_FLATSLOT_H
#define KORVEX_TEST_FLATSLOT_H

#include "cube.h"
#include "vslot.h"
#include "texture.h"

// Made once under the texture name given; named textures outlive the test.
inline void flatslot(int index, const char *name, uchar r, uchar g, uchar b)
{
    Slot &s = *slots[index];
    if(!s.sts.length())
    {
        ImageData img(4, 4, 3);
        loopi(16)
        {
            img.data[i * 3] = r;
            img.data[i * 3 + 1] = g;
            img.data[i * 3 + 2] = b;
        }
        Slot::Tex &t = s.sts.add();
        t.type = TEX_DIFFUSE;
        t.t = newtexture(nullptr, name, img, 0, false);
        copystring(t.name, name);
    }
    s.loaded = true;
}

#endif
