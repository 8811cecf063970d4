// Quitting: the unsaved-changes question, the orderly teardown, the start-up
// settings file init.lua, and the fatal-error exit. A quit request always
// ends the program: with unsaved edits the scripts' "can_quit" window asks
// first, and its answer ends the program or keeps it running; a request
// while the question is open ends it. Without such a window the first
// request warns and the next one ends.
#include "quit.h"
#include "binds.h"
#include "console.h"
#include "cube.h"
#include "gamehooks.h"
#include "entities.h"
#include "kx_lua.h"
#include "lightmap.h"
#include "localserverlink.h"
#include "logicentity.h"
#include "models.h"
#include "netclient.h"
#include "octa.h"
#include "platform.h"
#include "recorder.h"
#include "replacefile.h"
#include "scriptcall.h"
#include "server.h"
#include "shadersetup.h"
#include "sound.h"
#include "startup.h"
#include "ui.h"
#include "video.h"
#include "vslot.h"

#include "SDL.h"

// Whether a window of the scripts took the question (gui.show answers
// whether one opened).
static bool scriptsask()
{
    scriptcall ask(GUI, "show", lua::onbehalf::program);
    ask.arg("can_quit").run(1);
    return ask.resulttrue();
}

void quit()
{
    static bool warned = false;
    if(!EditingSystem::madeChanges || warned || gui::isopen("can_quit")) force_quit();
    if(scriptsask()) return;
    warned = true;
    conoutf(CON_WARN, "The map has unsaved changes: quit again to leave without saving them");
}

// Display and sound settings that only take effect at start-up, as a script
// that -r runs at the next start.
void writeinitcfg()
{
    if(!restoredinits) return;
    filereplacement out;
    stream *f = out.begin(findfile("init.lua", "w"), "w");
    if(!f) return;
    f->printf("-- automatically written on exit, DO NOT MODIFY\n-- modify settings in game\n");
    f->printf("fullscreen = %d\n", fullscreen);
    f->printf("scr_w = %d\n", scr_w);
    f->printf("scr_h = %d\n", scr_h);
    f->printf("colorbits = %d\n", colorbits);
    f->printf("depthbits = %d\n", depthbits);
    f->printf("stencilbits = %d\n", stencilbits);
    f->printf("fsaa = %d\n", fsaa);
    f->printf("vsync = %d\n", vsync);
    f->printf("shaders = %d\n", useshaders);
    f->printf("shaderprecision = %d\n", shaderprecision);
    f->printf("soundchans = %d\n", soundchans);
    f->printf("soundfreq = %d\n", soundfreq);
    f->printf("soundbufferlen = %d\n", soundbufferlen);
    out.finish();
}

static void releaseinput()
{
    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    cleargamma();
}

void cleanup()
{
    recorder::stop();
    cleanupserver();
    releaseinput();
    // The logic entities a server sent, with their world entities.
    LogicSystem::clear();
    entities::clear();
    // What the scripts queued for a frame that is not drawn any more.
    ClientSystem::cleanupHUD();
    // The lightmap pages and the lighting run's workers, with the surfaces
    // of the world that name them.
    resetlightmaps(true);
    freeocta(worldroot);
    worldroot = nullptr;
    // The map script's texture slots, with their variants.
    clearslots();
    var::clear();
    clear_console();
    clearconsole();
    clearhistory();
    clear_mdls();
    MessageSystem::MessageManager::clear();
    clear_sound();
    closelogfile();
    SDL_Quit();
}

void force_quit()
{
    writeinitcfg();
    // The server of this client ends with it, not after it.
    local_server::shutdown();
    abortconnect();
    disconnect(false, true);
    localdisconnect(true, -1);
    tools::writecfg();
    cleanup();
    lua::engine.destroy();
    var::flush();
    exit(EXIT_SUCCESS);
}

void fatal(const char *fmt, ...)
{
    static int errors = 0;
    if(++errors > 2) exit(EXIT_FAILURE);

    va_list args;
    va_start(args, fmt);
    string msg;
    vformatstring(msg, fmt, args);
    va_end(args);
    logoutf("%s", msg);

    // A fatal error while reporting one only logs.
    if(errors > 1) exit(EXIT_FAILURE);
    if(SDL_WasInit(SDL_INIT_VIDEO)) releaseinput();
    platform::messagebox("Drovik 2: Mekelbrand fatal error", msg);
    SDL_Quit();
    exit(EXIT_FAILURE);
}
