// The server program's own console, progress and fatal-error services, and
// substitutes for the client-only functions that shared code calls.
#include "cube.h"
#include "vslot.h"
#include "screendraw.h"
#include "texture.h"
#include "sound.h"

void conoutfv(int type, const char *fmt, va_list args)
{
    static string buf;
    vformatstring(buf, fmt, args);
    printf("%s\r\n", buf);
    fflush(stdout);
}

void fatal(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    string buf;
    vformatstring(buf, fmt, args);
    va_end(args);
    printf("FATAL: %s\n", buf);
    fflush(stdout);
    exit(EXIT_FAILURE);
}

// The server has no textures or shaders: slots never load, variants link
// to nothing and no slot holds an image.
void loadslot(Slot &s, bool forceload) { s.loaded = true; }
void linkvslotshader(VSlot &s, bool load) {}
void freeslotimages(Slot &s) { s.layermask = nullptr; }
void firstlayersize(Slot &s, int &xs, int &ys) { xs = ys = 0; }

// A server shows no loading screen, loads no images and plays no map sounds.
void renderprogress(float bar, const char *text, unsigned int tex, bool background) {}
void renderbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore,
                      bool force) {}
Texture *textureload(const char *name, int clamp, bool mipit, bool msg) { return nullptr; }
void clearmapsounds() {}
