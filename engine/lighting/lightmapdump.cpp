// dumplms: every lightmap page written as a PNG file, "lightmap_MAP_N.png",
// into the home directory. The map name comes from the map's path, which a
// server or a script chose, so only its letters, digits, '_' and '-' are
// kept in the file name.
#include "cube.h"
#include "lightingseam.h"
#include "lightmap.h"
#include "texture.h"
#include "world.h"

#include <cctype>

static void dumpname(char *buf, size_t len)
{
    const char *path = game::getclientmap();
    if(!path) path = "";
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    size_t n = 0;
    for(const char *c = base; *c && n + 1 < len; c++)
        if(isalnum(uchar(*c)) || *c == '_' || *c == '-') buf[n++] = *c;
    buf[n] = '\0';
}

void dumplms()
{
    string mapname;
    dumpname(mapname, sizeof(mapname));
    loopv(lightmaps)
    {
        LightMap &lm = lightmaps[i];
        if(!lm.data) continue;
        ImageData image;
        image.setdata(lm.data, LM_PACKW, LM_PACKH, lm.bpp);
        defformatstring(name)("lightmap_%s_%d.png", mapname, i);
        savepng(name, image, true);
    }
}
