// The client program: brings every subsystem up in one fixed order, each
// stage announced in the log, runs the configuration scripts and enters the
// main loop, which never returns. A stage that cannot do without its
// resource ends the program through fatal().
#include "cube.h"
#include "frame.h"
#include "game.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "input.h"
#include "kx_lua.h"
#include "lighting.h"
#include "localplayer.h"
#include "message_system.h"
#include "mumble.h"
#include "particlesystem.h"
#include "platform.h"
#include "registrations.h"
#include "rendertext.h"
#include "screendraw.h"
#include "server.h"
#include "shadersetup.h"
#include "sound.h"
#include "startup.h"
#include "stoprequest.h"
#include "texture.h"
#include "ui.h"
#include "video.h"

#include "SDL.h"
#include <enet/enet.h>

static void stage(const char *name)
{
    logger::log(logger::INIT, "%s\n", name);
}

static void initlua(const startupoptions &opts)
{
    stage("lua");
    lua::engine.create();
    if(!lua::engine.hashandle()) fatal("cannot initialize lua script engine");
    if(opts.initscript) tools::execcfg(opts.initscript);
    initing = NOT_INITING;
}

// The command line never selects the dedicated-server mode, which would skip
// this stage and leave the window stages without SDL.
static void initsdl()
{
    stage("sdl");
    // Without the parachute a crash stays a crash that tools can see.
    if(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0)
        fatal("Unable to initialize SDL: %s", SDL_GetError());
}

static void initnet()
{
    stage("net");
    if(enet_initialize() < 0) fatal("Unable to initialise network module");
    atexit(enet_deinitialize);
    enet_time_set(0);
}

static void initgame(int servermode)
{
    stage("game");
    game::parseoptions(gameargs);
    initserver(servermode > 0, servermode > 1);
    game::initclient();
}

static void initvideo(int &usedcolorbits, int &useddepthbits, int &usedfsaa)
{
    stage("video: mode");
    const SDL_VideoInfo *video = SDL_GetVideoInfo();
    if(video && video->current_w > 0 && video->current_h > 0)
    {
        desktopw = video->current_w;
        desktoph = video->current_h;
    }
    setupscreen(usedcolorbits, useddepthbits, usedfsaa);

    stage("video: misc");
    SDL_WM_SetCaption("Korvex", nullptr);
    keyrepeat(false);
    SDL_ShowCursor(SDL_DISABLE);
}

static void initgl(int usedcolorbits, int useddepthbits, int usedfsaa)
{
    stage("gl");
    gl_checkextensions();
    gl_init(scr_w, scr_h, usedcolorbits, useddepthbits, usedfsaa);
    notexture = textureload("data/textures/core/notexture.png", 0, true, true);
    if(!notexture) fatal("could not find core textures");
    gui::setup();
}

static void initconsole()
{
    stage("console");
    var::persistvars = false;
    lua::engine.execf_discard("data/cfg/font.lua");
    if(!setfont("default")) fatal("no default font specified");
    inbetweenframes = true;
    renderbackground("initializing...");
}

static void initeffects()
{
    stage("gl: effects");
    loadshaders();
    particleinit();
    initdecals();
}

static void initworld()
{
    stage("world");
    player = camera1 = game::iterdynents(0);
}

// Scripts that create variables before the saved configuration runs do so
// with persistvars off, so those variables are not saved with it.
static void initcfg()
{
    stage("cfg");
    static const char *const setupscripts[] =
    {
        "data/cfg/keymap.lua", "data/cfg/sounds.lua", "data/cfg/menus.lua", "data/cfg/brush.lua", "mybrushes.lua"
    };
    for(const char *file : setupscripts) lua::engine.execf_discard(file);
    if(game::savedservers()) tools::execcfg(game::savedservers());

    var::persistvars = true;
    initing = INIT_LOAD;
    tools::execsavedcfg();
    lua::engine.execf_discard("data/cfg/config.lua");
    tools::execcfg(game::autoexec());
    initing = NOT_INITING;

    var::persistvars = false;
    game::loadconfigs();
    var::persistvars = true;
}

static void startmainloop()
{
    stage("mainloop");
    initmumble();
    resetfpshistory();
    grabinput = true;
    inputgrab(true);
    mainloop();
}

int main(int argc, char **argv)
{
    platform::boundheaps();
    // Before the window library, which then leaves these signals to us.
    stoprequest::install();
    setlogfile(nullptr);
    registrations::report();
    initing = INIT_RESET;

    startupoptions opts;
    readcommandline(argc, argv, opts);
    logger::setlevel(opts.loglevel);

    initlua(opts);
    initsdl();
    initnet();
    initgame(opts.servermode);

    int usedcolorbits = 0, useddepthbits = 0, usedfsaa = 0;
    initvideo(usedcolorbits, useddepthbits, usedfsaa);
    initgl(usedcolorbits, useddepthbits, usedfsaa);
    initconsole();
    initeffects();
    initworld();

    stage("sound");
    initsound();

    initcfg();

    stage("Registering messages\n");
    MessageSystem::MessageManager::registerAll();

    if(opts.mapname)
    {
        stage("localconnect");
        game::changemap(opts.mapname);
    }
    if(opts.startscript) lua::engine.execf_discard(opts.startscript);

    startmainloop();
}
