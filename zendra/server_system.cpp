// The server program's own console, progress and fatal-error services, the
// placeholders it has in place of the client's textures and views, the
// engine variables that only the client's rendering defines (so that map
// files, configuration lines and scripts that name them find one), and
// substitutes for the client-only functions that shared code calls.
#include "server_system.h"
#include "blendbrush.h"
#include "cube.h"
#include "environment.h"
#include "frame.h"
#include "input.h"
#include "localplayer.h"
#include "netclient.h"
#include "peerlink.h"
#include "physics.h"
#include "platform.h"
#include "renderdata.h"
#include "renderer.h"
#include "screendraw.h"
#include "server.h"
#include "sound.h"
#include "texture.h"
#include "ui.h"
#include "vslot.h"

// ---------------------------------------------------------------------------
// Console, progress and fatal errors

// The server's lines always end in "\r\n", whatever the caller ended the
// text with; what the text quotes cannot write control bytes.
static void printline(const char *prefix, const char *text)
{
    size_t len;
    lineend(text, len);
    fputs(prefix, stdout);
    writelogtext(stdout, text, len);
    fputs("\r\n", stdout);
    fflush(stdout);
}

// Every kind of message prints alike: the server has no colours, no console
// history and nobody to hide a debug line from.
void conoutfv(int type, const char *fmt, va_list args)
{
    static char buf[260];
    vsnprintf(buf, sizeof(buf), fmt, args);
    buf[259] = '\0';
    printline("", buf);
}

void fatal(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    string buf;
    vformatstring(buf, fmt, args);
    va_end(args);
    printline("FATAL: ", buf);
    exit(-1);
}

void serverkeepalive()
{
    if(!serverhost) return;
    enet_host_service(serverhost, nullptr, 0);
    boundresends(serverhost);
}

int formatprogress(char *buf, int len, float fraction, const char *caption)
{
    // Truncation toward zero; NaN counts as nothing done.
    int done = fraction >= 1 ? 10 : fraction > 0 ? int(fraction * 10) : 0;
    char bar[11];
    loopi(10) bar[i] = i < done ? '#' : '-';
    bar[10] = '\0';
    int n = snprintf(buf, len, "|%s| %s\r", bar, caption ? caption : "");
    return n < 0 ? 0 : min(n, len - 1);
}

// A long operation (a map load) keeps the peers' connections alive. On a
// terminal each bar overwrites the one before; in a log file (the local
// server's out_server.log) each is a line of its own, so that the next
// message does not join it.
void renderprogress(float bar, const char *text, unsigned int tex, bool background)
{
    clientkeepalive();
    serverkeepalive();
    char line[MAXSTRLEN + 16];
    int len = formatprogress(line, sizeof(line), bar, text);
    // The caption may name what a map asked for; the bar's own carriage
    // return is the only control byte written as it is.
    bool cr = len > 0 && line[len - 1] == '\r';
    writelogtext(stdout, line, size_t(len - cr));
    if(cr) fputc('\r', stdout);
    if(!platform::isterminal(stdout)) fputc('\n', stdout);
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// Textures, slots and views

// The one texture every texture lookup answers with; it has no GL name.
static Texture placeholder;
static struct placeholdersetup
{
    placeholdersetup()
    {
        placeholder.name = const_cast<char *>("notexture");
        placeholder.w = placeholder.h = placeholder.xs = placeholder.ys = 1;
        placeholder.bpp = 3;
    }
} placeholdersetup;
Texture *notexture = &placeholder;

Texture *textureload(const char *name, int clamp, bool mipit, bool msg) { return notexture; }

// The server has no textures or shaders: slots never load, variants link
// to nothing and no slot holds an image.
void loadslot(Slot &s, bool forceload) { s.loaded = true; }
void linkvslotshader(VSlot &s, bool load) {}
void freeslotimages(Slot &s) { s.layermask = nullptr; }
void loadlayermasks() {}
void firstlayersize(Slot &s, int &xs, int &ys) { xs = ys = 0; }

// Blend brushes keep no preview texture on the server.
void updatebrushpreview(BlendBrush &b) {}
void freebrushpreview(BlendBrush &b) {}

// A server shows no loading screen and plays no map sounds.
void renderbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore,
                      bool force) {}
void clearmapsounds() {}
// Nobody presses Escape at a server: a long operation runs to its end.
bool interceptkey(int sym) { return false; }

// No player of its own and no camera; the view looks nowhere in particular
// and every sphere counts as in view.
dynent *player = nullptr, *camera1 = nullptr;
vec worldpos(0, 0, 0), camdir(0, 0, 0);
int isvisiblesphere(float rad, const vec &cv) { return 0; }

// ---------------------------------------------------------------------------
// The client's engine variables, with the server's own ranges

// Read by shared code: the view mode of player movement, the physics
// speed, the editor's outline and material display.
VAR(thirdperson, 0, 1, 2);
VAR(gamespeed, 0, 100, 100);
VAR(outline, 0, 0, 0xFFFFFF);
VAR(showmat, 0, 1, 1);
// A server never shows the main menu.
namespace gui { int &mainmenu = *var::regivar("mainmenu", 1, 0, 0, nullptr, nullptr, 0, __FILE__, __LINE__); }

// Only named by maps, configuration lines and scripts. A minimum above the
// maximum holds a variable at its default.
static const struct { const char *name; int minv, def, maxv, flags; } placeholdervars[] =
{
    { "fog", 1, 2, 300000, VAR_OVERRIDE }, { "gui2d", 0, 1, 1, 0 }, { "paused", 0, 0, 1, 0 },
    { "shaderdetail", 0, 1, 3, 0 }, { "envmapradius", 0, 128, 10000, 0 }, { "nolights", 1, 0, 0, 0 },
    { "blobs", 0, 1, 1, 0 }, { "shadowmap", 0, 0, 1, 0 }, { "maxtmus", 1, 0, 0, 0 },
    { "reservevpparams", 1, 16, 0, 0 }, { "maxvpenvparams", 1, 0, 0, 0 }, { "maxvplocalparams", 1, 0, 0, 0 },
    { "maxfpenvparams", 1, 0, 0, 0 }, { "maxfplocalparams", 1, 0, 0, 0 }, { "maxvsuniforms", 1, 0, 0, 0 },
    { "reflectdist", 0, 2000, 10000, 0 }, { "waterrefract", 0, 1, 1, 0 },
    { "waterreflect", 0, 1, 1, 0 }, { "waterfade", 0, 1, 1, 0 }, { "caustics", 0, 1, 1, 0 },
    { "waterfallrefract", 0, 0, 1, 0 }, { "waterfog", 0, 150, 10000, 0 }, { "lavafog", 0, 50, 10000, 0 },
    { "menuautoclose", 32, 120, 4096, 0 }, { "oqfrags", 0, 8, 64, 0 }, { "renderpath", 1, 0, 0, 0 },
    { "ati_oq_bug", 0, 0, 1, 0 }, { "watercolour", 0, 0x144650, 0xFFFFFF, 0 },
    { "waterfallcolour", 0, 0, 0xFFFFFF, 0 }, { "lavacolour", 0, 0xFF4000, 0xFFFFFF, 0 },
};

static struct placeholderregistration
{
    placeholderregistration()
    {
        for(const auto &v : placeholdervars) var::regivar(v.name, v.minv, v.def, v.maxv, nullptr, nullptr, v.flags, __FILE__, __LINE__);
    }
} placeholderregistration;
