// The window: choosing and opening the video mode, the display variables,
// the gamma ramp and the complete GL reset.
#include "video.h"
#include "cube.h"
#include "editor.h"
#include "environment.h"
#include "frame.h"
#include "glcaps.h"
#include "lighting.h"
#include "models.h"
#include "particlesystem.h"
#include "recorder.h"
#include "renderdata.h"
#include "renderer.h"
#include "rendertext.h"
#include "screendraw.h"
#include "shadersetup.h"
#include "startup.h"
#include "texture.h"
#include "ui.h"
#include "vtxarray.h"

#include "SDL.h"

// Picks a window size from the wanted one and the modes SDL lists, then opens the window, dropping
// depth, stencil or anti-aliasing when SDL refuses them. The display variables hold the wishes.
// Changing one only queues a notice, and setupscreen reads them when a window is opened. It writes
// the real size back to scr_w and scr_h and reports the granted bits through its parameters.
// resetgl runs the whole cycle again: release GL objects, reopen the window, then reload what the
// new context needs, core textures and fonts first. Gamma is applied separately, at once.
SDL_Surface *screen = nullptr;
// Number of stencil bits asked for in the last attempt to open a window, 0 for none; it is a bit
// count, not just a flag.
int hasstencil = 0;
// The level last handed to SDL in percent, 100 being neutral. It is kept apart from gammalevel so
// that var_gamma can tell a real change from a repeat.
int curgamma = 100;

// Queues a notice of the given change type and returns true, unless start-up has already reached
// level.
bool initwarning(const char *desc, int level, int type)
{
    if(initing >= level) return false;
    addchange(desc, type);
    return true;
}

bool initwarning(const char *desc)
{
    // With INIT_RESET as the level, only the -r init script is exempt; a change made during
    // INIT_LOAD is still announced.
    return initwarning(desc, INIT_RESET, CHANGE_GFX);
}

// Display settings take effect at the next start or GL reset; the notice is
// what tells the user so.
VARF(scr_w, 320, -1, 10000, initwarning("screen resolution"));
VARF(scr_h, 200, -1, 10000, initwarning("screen resolution"));
VARF(colorbits, 0, 0, 32, initwarning("color depth"));
VARF(depthbits, 0, 0, 32, initwarning("depth-buffer precision"));
VARF(stencilbits, 0, 0, 32, initwarning("stencil-buffer precision"));
// 0 switches multisampling off explicitly, while -1 leaves SDL's own setting untouched; vsync
// treats -1 the same way.
VARF(fsaa, -1, -1, 16, initwarning("anti-aliasing"));
VARF(vsync, -1, -1, 1, initwarning("vertical sync"));
VARF(fullscreen, 0, 0, 1, setfullscreen(fullscreen != 0));
VAR(dbgmodes, 0, 0, 1);

// The C library has a function of this name, so the storage is named apart.
static void var_gamma();
static int &gammalevel = *var::regivar("gamma", 30, 100, 300, nullptr, var_gamma, VAR_PERSIST, __FILE__, __LINE__);

// Changes no mode itself: setupscreen reads the variable when it next opens a window. Before the
// first window there is nothing to announce.
void setfullscreen(bool enable)
{
    if(!screen) return;
    initwarning(enable ? "fullscreen" : "windowed");
}

// ---------------------------------------------------------------------------
// Mode choice

static bool widermode(const videomode &a, const videomode &b)
{
    return a.w > b.w || (a.w == b.w && a.h > b.h);
}

// Index of the widest mode, the taller one on equal width, or -1 for an empty list.
static int widestmode(const videomode *modes, int nummodes)
{
    int widest = -1;
    loopi(nummodes)
    {
        if(dbgmodes) conoutf(CON_DEBUG, "mode[%d]: %d x %d", i, modes[i].w, modes[i].h);
        if(widest < 0 || widermode(modes[i], modes[widest])) widest = i;
    }
    return widest;
}

// A missing side follows from the other at 4:3, both missing give 1024 x 768.
static void completesize(int &w, int &h)
{
    if(w < 0 && h < 0) { w = 1024; h = 768; }
    else if(w < 0) w = h * 1024 / 768;
    else if(h < 0) h = w * 768 / 1024;
}

// The narrowest mode of exactly the aspect ratio rw:rh that is at least the
// wanted size (a negative wanted side accepts any).
static int aspectmode(const videomode *modes, int nummodes, int rw, int rh, int w, int h)
{
    int best = -1;
    loopi(nummodes)
    {
        const videomode &m = modes[i];
        // Cross-multiplied to stay exact in integers: 1280 x 720 matches a 1920 x 1080 desktop
        // because both products are 1382400.
        if(m.w * rh != m.h * rw) continue;
        if((w >= 0 && m.w < w) || (h >= 0 && m.h < h)) continue;
        if(best < 0 || m.w < modes[best].w) best = i;
    }
    return best;
}

// The smallest mode that holds the wanted size: least width, then least height.
static int smallestmode(const videomode *modes, int nummodes, int w, int h)
{
    int best = -1;
    loopi(nummodes)
    {
        const videomode &m = modes[i];
        if(m.w < w || m.h < h) continue;
        if(best < 0 || m.w < modes[best].w || (m.w == modes[best].w && m.h < modes[best].h)) best = i;
    }
    return best;
}

// Returns the index of the mode to use, or -1 when none is large enough. The aspect ratio of the
// desktop, or else of the widest mode, counts only when a side was left open: 1280 with no height
// gives 1280 x 720 on a 16:9 desktop that lists it. Otherwise the 4:3 size, here 1280 x 960, must
// fit inside some mode.
static int bestmode(const videomode *modes, int nummodes, int widest, int deskw, int deskh, int w, int h)
{
    int best = -1;
    if(w < 0 || h < 0)
    {
        int rw = deskw, rh = deskh;
        if((rw <= 0 || rh <= 0) && widest >= 0) { rw = modes[widest].w; rh = modes[widest].h; }
        int ww = w, wh = h;
        if(ww < 0 && wh < 0) { ww = 1024; wh = 768; }
        best = aspectmode(modes, nummodes, rw, rh, ww, wh);
    }
    if(best < 0)
    {
        int ww = w, wh = h;
        completesize(ww, wh);
        best = smallestmode(modes, nummodes, ww, wh);
    }
    return best;
}

// A window without a fitting mode: the asked size, at most the widest mode.
static void clampwindow(const videomode *widest, int &w, int &h)
{
    if(!widest) return;
    int askedh = h;
    w = min(w >= 0 ? w : (h >= 0 ? h * 1024 / 768 : 1024), widest->w);
    // A missing height follows from the width already limited above: 2000 wide with a widest mode
    // of 1280 x 720 becomes 1280, which gives 960, cut to 720.
    h = min(askedh >= 0 ? askedh : w * 768 / 1024, widest->h);
}

// Turns the wanted w and h, negative for open, into a definite size. Full screen must take a
// listed mode, then the desktop size, then the widest mode. A window keeps its wanted size when
// some mode can hold it, so with both sides open on a 1920 x 1080 desktop, full screen gives 1920
// x 1080 but a window 1024 x 768.
void choosemode(const videomode *modes, int nummodes, bool full, int deskw, int deskh, int &w, int &h)
{
    if(modes)
    {
        int widest = widestmode(modes, nummodes);
        int best = bestmode(modes, nummodes, widest, deskw, deskh, w, h);
        if(full)
        {
            if(best >= 0) { w = modes[best].w; h = modes[best].h; }
            else if(deskw > 0 && deskh > 0) { w = deskw; h = deskh; }
            else if(widest >= 0) { w = modes[widest].w; h = modes[widest].h; }
        }
        else if(best < 0) clampwindow(widest >= 0 ? &modes[widest] : nullptr, w, h);
        if(dbgmodes) conoutf(CON_DEBUG, "selected %d x %d", w, h);
    }
    completesize(w, h);
}

// ---------------------------------------------------------------------------
// Opening the window

enum { CFG_DEPTH = 1 << 0, CFG_STENCIL = 1 << 1, CFG_FSAA = 1 << 2 };

// Fills sets, which needs room for 8 entries, and returns how many were written. Sets using an
// unrequested feature are skipped: depth 24, no stencil and 4x anti-aliasing give 5, 4, 1, 0.
int videoconfigs(int depth, int stencil, int aa, int *sets)
{
    // Bit masks of the CFG_ values. The plain set 0 passes every test, so at least one attempt is
    // left.
    static const int order[] = { 7, 6, 5, 3, 4, 2, 1, 0 };
    int n = 0;
    for(int config : order)
    {
        if((config & CFG_DEPTH) && !depth) continue;
        if((config & CFG_STENCIL) && !stencil) continue;
        if((config & CFG_FSAA) && aa <= 0) continue;
        sets[n++] = config;
    }
    return n;
}

static void readmodes(int flags, vector<videomode> &list, bool &haslist)
{
    SDL_Rect **modes = SDL_ListModes(nullptr, flags);
    // SDL returns null when no mode fits and -1 when any size will do; neither is an array that
    // may be walked.
    haslist = modes && modes != (SDL_Rect **)-1;
    if(!haslist) return;
    for(int i = 0; modes[i]; i++)
    {
        videomode &m = list.add();
        m.w = modes[i]->w;
        m.h = modes[i]->h;
    }
}

// Attributes that stay the same over all attempts; setconfigattributes then overrides the ones
// that were requested.
static void setbaseattributes()
{
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(vsync >= 0) SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, vsync);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    if(!depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    if(!fsaa)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }
}

// Writes the refused value as well as the wanted one, since SDL keeps attributes between attempts
// and a failed set would otherwise leak into the next.
static void setconfigattributes(int config)
{
    if(depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, config & CFG_DEPTH ? depthbits : 16);
    hasstencil = stencilbits && (config & CFG_STENCIL) ? stencilbits : 0;
    if(stencilbits) SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, hasstencil);
    if(fsaa > 0)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, config & CFG_FSAA ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, config & CFG_FSAA ? fsaa : 0);
    }
}

// Tries the attribute sets best first; returns the one that opened.
static int openwindow(int bpp, int flags)
{
    int sets[8], numsets = videoconfigs(depthbits, stencilbits, fsaa, sets);
    loopi(numsets)
    {
        setconfigattributes(sets[i]);
        screen = SDL_SetVideoMode(scr_w, scr_h, bpp, flags);
        if(screen) return sets[i];
    }
    fatal("Unable to create OpenGL screen: %s", SDL_GetError());
}

static void warnmissing(bool hasbpp, int config)
{
    if(!hasbpp) conoutf(CON_WARN, "%d bit color buffer not supported - disabling", colorbits);
    if(depthbits && !(config & CFG_DEPTH)) conoutf(CON_WARN, "%d bit z-buffer not supported - disabling", depthbits);
    if(stencilbits && !(config & CFG_STENCIL)) conoutf(CON_WARN, "Stencil buffer not supported - disabling");
    if(fsaa > 0 && !(config & CFG_FSAA)) conoutf(CON_WARN, "%dx anti-aliasing not supported - disabling", fsaa);
}

void setupscreen(int &usedcolorbits, int &useddepthbits, int &usedfsaa)
{
    int flags = SDL_OPENGL | (fullscreen ? SDL_FULLSCREEN : 0);
    vector<videomode> modes;
    bool haslist;
    readmodes(flags, modes, haslist);
    choosemode(haslist ? modes.getbuf() : nullptr, modes.length(), fullscreen != 0, desktopw, desktoph, scr_w, scr_h);

    // SDL answers with the nearest depth it supports, so anything but an exact match counts as
    // unsupported. Depth 0 then leaves the choice to SDL.
    bool hasbpp = !colorbits || SDL_VideoModeOK(scr_w, scr_h, colorbits, flags) == colorbits;
    setbaseattributes();
    int config = openwindow(hasbpp ? colorbits : 0, flags);
    warnmissing(hasbpp, config);

    // The surface may differ from the size asked for, and resetgl passes these variables on to
    // gl_init.
    scr_w = screen->w;
    scr_h = screen->h;
    // Only the reported values drop to 0; the variables keep the user's wish for the next attempt.
    usedcolorbits = hasbpp ? colorbits : 0;
    useddepthbits = config & CFG_DEPTH ? depthbits : 0;
    usedfsaa = config & CFG_FSAA ? fsaa : 0;
}

// ---------------------------------------------------------------------------
// Gamma

static void setgammaramp(int value)
{
    float f = value / 100.0f;
    if(SDL_SetGamma(f, f, f) == -1) conoutf(CON_ERROR, "Could not set gamma: %s", SDL_GetError());
}

static void var_gamma()
{
    if(gammalevel == curgamma) return;
    curgamma = gammalevel;
    setgammaramp(curgamma);
}

// Puts the display back to neutral but leaves curgamma alone, so restoregamma can bring the level
// back.
void cleargamma()
{
    if(curgamma != 100) SDL_SetGamma(1, 1, 1);
}

// Needed after a reset because var_gamma would do nothing: gammalevel still equals curgamma there.
void restoregamma()
{
    if(curgamma == 100) return;
    SDL_SetGamma(1, 1, 1);
    setgammaramp(curgamma);
}

// ---------------------------------------------------------------------------
// GL reset

static void releasegl()
{
    // All of this has to run while the old context is still current, since GL object names mean
    // nothing in the next one.
    recorder::cleanup();
    cleanupva();
    cleanupparticles();
    cleanupsky();
    cleanupmodels();
    cleanuptextures();
    cleanuplightmaps();
    cleanupblendmap();
    cleanshadowmap();
    cleanreflections();
    cleanupglare();
    cleanupdepthfx();
    cleanupshaders();
    cleanupgl();
}

static void reloadcoretextures()
{
    static const char *const coretextures[] =
    {
        "data/textures/ui/logo.png", "data/textures/ui/logo_1024.png",
        "data/textures/ui/background.png", "data/textures/ui/background_detail.png",
        "data/textures/ui/background_decal.png", "data/textures/ui/mapshot_frame.png",
        "data/textures/ui/loading_frame.png", "data/textures/ui/loading_bar.png"
    };
    if(!notexture || !reloadtexture(*notexture)) fatal("failed to reload core texture");
    for(const char *name : coretextures) if(!reloadtexture(name)) fatal("failed to reload core texture");
}

void requestresetgl()
{
    // Noted before the reset starts, so that one asked for while it runs
    // (by a script it reloads) is merged too.
    static int lastframe = -1;
    // Tested before newframe, so a refused request leaves lastframe unchanged.
    if(!screen)
    {
        conoutf(CON_ERROR, "resetgl: there is no window to reset yet");
        return;
    }
    if(newframe(lastframe)) resetgl();
}

void resetgl()
{
    // Without a window there is no context to rebuild, and making the
    // first one is start-up's work: a script calling this then (a
    // configuration run before the window opens) must not end the program.
    if(!screen)
    {
        conoutf(CON_ERROR, "resetgl: there is no window to reset yet");
        return;
    }
    // The reset itself applies the pending graphics changes, so their notices are settled.
    clearchanges(CHANGE_GFX);
    // Drawn now because the old context and its textures still exist.
    renderbackground("resetting OpenGL");
    releasegl();

    SDL_SetVideoMode(0, 0, 0, 0);
    int usedcolorbits = 0, useddepthbits = 0, usedfsaa = 0;
    setupscreen(usedcolorbits, useddepthbits, usedfsaa);
    gl_init(scr_w, scr_h, usedcolorbits, useddepthbits, usedfsaa);

    // While this is false, renderprogress and unforced renderbackground calls return early, so
    // neither draws with core textures or fonts that are not loaded yet.
    inbetweenframes = false;
    reloadcoretextures();
    reloadfonts();
    inbetweenframes = true;
    renderbackground("initializing...");

    restoregamma();
    reloadshaders();
    reloadtextures();
    initlights();
    allchanged(true);
}
