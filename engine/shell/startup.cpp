// The client's start-up state and its command line: single-letter options
// with their values attached (-w1024), read in order, a later one winning.
#include "startup.h"
#include "cube.h"
#include "frame.h"
#include "localplayer.h"
#include "server.h"
#include "shadersetup.h"
#include "video.h"

int initing = NOT_INITING;
bool restoredinits = false;
vector<const char *> gameargs;
bool inbetweenframes = false;
int desktopw = 0, desktoph = 0;
dynent *player = nullptr, *camera1 = nullptr;

bool findarg(int argc, char **argv, const char *prefix)
{
    size_t len = strlen(prefix);
    for(int i = 1; i < argc; i++) if(!strncmp(argv[i], prefix, len)) return true;
    return false;
}

// Settings are written into the home directory: say at once when that
// cannot work, and go on without saving.
static void checkhomedir()
{
    if(makehomedir()) return;
    conoutf(CON_ERROR, "Home directory %s cannot be used: settings will not be saved", homedir);
}

static void sethome(char *dir)
{
    const char *home = sethomedir(dir);
    if(!home) return;
    logoutf("Using home directory: %s", home);
    checkhomedir();
}

static void addpackage(char *dir)
{
    const char *package = addpackagedir(dir);
    if(package) logoutf("Adding package directory: %s", package);
}

// The map name is what follows "data/" in the normalised value.
static const char *mapnameof(char *value)
{
    path(value);
    string prefix = "data/";
    path(prefix);
    const char *found = strstr(value, prefix);
    return found ? found + strlen(prefix) : value;
}

static void setwidth(const char *value, int argc, char **argv)
{
    scr_w = clamp(atoi(value), 320, 10000);
    if(!findarg(argc, argv, "-h")) scr_h = -1;
}

static void setheight(const char *value, int argc, char **argv)
{
    scr_h = clamp(atoi(value), 200, 10000);
    if(!findarg(argc, argv, "-w")) scr_w = -1;
}

static void setshaders(int n)
{
    useshaders = n > 0 ? 1 : 0;
    shaderprecision = clamp(n >= 4 ? n - 4 : n - 1, 0, 2);
}

static void otherarg(char *arg)
{
    if(arg[0] == '-' && serveroption(arg)) return;
    if(arg[0] == '-') conoutf(CON_WARN, "unknown command-line option: %s", arg);
    gameargs.add(arg);
}

// Modes above 1 would run a dedicated server inside the client, which then
// has no window, no sound and no GL for the stages that follow.
static int servermodeof(const char *value)
{
    int mode = atoi(value);
    if(mode <= 0) mode = 2;
    if(mode < 2) return mode;
    conoutf(CON_ERROR, "a dedicated server runs as the server program; starting as a client");
    return 0;
}

static void readoption(char *arg, int argc, char **argv, startupoptions &opts)
{
    char *value = &arg[2];
    switch(arg[1])
    {
        case 'q': sethome(value); break;
        case 'k': addpackage(value); break;
        case 'g':
            opts.loglevel = value;
            logoutf("Setting logging level");
            break;
        case 'r':
            opts.initscript = value[0] ? value : "init.lua";
            restoredinits = true;
            break;
        case 'd': opts.servermode = servermodeof(value); break;
        case 'w': setwidth(value, argc, argv); break;
        case 'h': setheight(value, argc, argv); break;
        case 'z': depthbits = atoi(value); break;
        case 'b': colorbits = atoi(value); break;
        case 'a': fsaa = atoi(value); break;
        case 'v': vsync = atoi(value); break;
        case 't': fullscreen = atoi(value); break;
        case 's': stencilbits = atoi(value); break;
        case 'f': setshaders(atoi(value)); break;
        case 'l': opts.mapname = mapnameof(value); break;
        case 'x': opts.startscript = value; break;
        default: otherarg(arg); break;
    }
}

void readcommandline(int argc, char **argv, startupoptions &opts)
{
    for(int i = 1; i < argc; i++)
    {
        char *arg = argv[i];
        if(arg[0] == '-' && arg[1] >= 'a' && arg[1] <= 'z') readoption(arg, argc, argv, opts);
        else otherarg(arg);
    }
}
