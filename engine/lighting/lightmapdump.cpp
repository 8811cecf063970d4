// dumplms: every lightmap page written as a PNG file, "lightmap_MAP_N.png",
// into the home directory. MAP is the map's name, the folder that holds its
// world file: "base/demo\map" gives "demo". The path came from a server or
// a script, so only its letters, digits, '_' and '-' are kept in the file
// name.
#include "cube.h"
#include "lighting.h"
#include "lightmap.h"
#include "texture.h"
#include "world.h"

#include <cctype>

static bool separator(char c) { return c == '/' || c == '\\'; }

// The last component of path[0, end), or the whole when it has no separator.
static const char *lastcomponent(const char *path, const char *end)
{
    const char *start = end;
    while(start > path && !separator(start[-1])) start--;
    return start;
}

static void dumpname(char *buf, size_t len)
{
    const char *path = game::getclientmap();
    if(!path) path = "";
    const char *end = path + strlen(path), *base = lastcomponent(path, end);
    // Every map's world file is called "map": the name is its folder's.
    if(!strcmp(base, "map") && base > path)
    {
        end = base - 1;
        base = lastcomponent(path, end);
    }
    size_t n = 0;
    for(const char *c = base; c < end && n + 1 < len; c++)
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
