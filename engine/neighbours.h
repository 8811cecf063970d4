// What the client shell calls in the subsystems around it: the game module
// and networking, the world and its editor, the renderer, textures and
// shaders, lighting, the environment, particles, models, the user interface
// and the movie recorder.
//
// Each block belongs to the subsystem it names. When that subsystem lands it
// declares these in its own header (this file then includes that header in
// place of the block) and replaces the neutral stand-in definitions in
// engine/<subsystem>stub.cpp. Functions and constant-initialised variables
// there are weak, so that a real definition wins at link time; variables
// that need code to initialise them (engine variables, vectors) are not, and
// go when their subsystem defines them. Engine variables follow the engine's
// convention of an int reference to the variable's storage.
#ifndef KORVEX_NEIGHBOURS_H
#define KORVEX_NEIGHBOURS_H

#include "cube.h"

struct Texture;
struct CLogicEntity;

// ---------------------------------------------------------------------------
// Game module, networking and logic entities

namespace game
{
    void parseoptions(vector<const char *> &args);
    void initclient();
    dynent *iterdynents(int i);
    bool ispaused();
    void updateworld();
    void changemap(const char *name);
    void toserver(char *text);
    int clipconsole(int w, int h);
    void loadconfigs();
    const char *savedservers();
    const char *autoexec();
}

bool serveroption(char *opt);
void initserver(bool listen, bool dedicated);
void serverslice(bool dedicated, uint timeout);
void cleanupserver();
void abortconnect();
void disconnect(bool async, bool cleanup);
void localdisconnect(bool cleanup, int cn);
void clientkeepalive();
bool multiplayer(bool msg);
void filtertext(char *dst, const char *src, bool whitespace, int len);

namespace local_server
{
    void try_connect();
}

namespace ClientSystem
{
    extern bool editingAlone;
    extern CLogicEntity *playerLogicEntity;
    bool scenarioStarted();
    void frameTrigger(int curtime);
}

namespace GuiControl
{
    void menuKeyClickTrigger();
}

#include "messages.h"

namespace TargetingControl
{
    extern vec targetPosition;
    extern CLogicEntity *targetLogicEntity;
    void determineMouseTarget(bool forceEntityCheck);
}

namespace entities
{
    extern vector<extentity *> storage;
}

// What the client shell reads of a logic entity (CLogicEntity::getType,
// getUniqueId and luaRef), and the sound name of the logic entity that owns
// a world sound entity (CLogicEntity::getSound).
#include "logic_system.h"
int logicentitytype(CLogicEntity *entity);
int logicentityuid(CLogicEntity *entity);
int logicentityref(CLogicEntity *entity);
const char *mapsoundname(extentity &e);

// The scoreboard window (defined with the script host's scoreboard variable).
void scorebshow(bool on);

// ---------------------------------------------------------------------------
// World and editor

extern bool editmode;
void tryedit();
void cleanupblendmap();

namespace EditingSystem
{
    extern bool madeChanges;
}

// ---------------------------------------------------------------------------
// World renderer

extern bool envmapping;
extern int &sdl_backingstore_bug;

void gl_checkextensions();
void gl_init(int w, int h, int bpp, int depth, int fsaa);
void gl_drawframe(int w, int h);
void gl_drawmainmenu(int w, int h);
void recomputecamera();
void mousemove(int dx, int dy);
void cleanupgl();
void cleanupva();
void cleanupglare();
void cleanupdepthfx();
void allchanged(bool load);
// Both push their result on the script stack.
void glext(const char *name);
void getwallclock();

// ---------------------------------------------------------------------------
// Textures and shaders

extern Texture *notexture;
extern int &useshaders;
extern int &shaderprecision;

Texture *textureload(const char *name, int clamp, bool mipit, bool msg);
bool reloadtexture(Texture &t);
bool reloadtexture(const char *name);
void cleanuptextures();
void reloadtextures();
void loadshaders();
void reloadshaders();
void cleanupshaders();
void screenshot(const char *name);

// ---------------------------------------------------------------------------
// Lighting, environment, particles and models

void initdecals();
void cleanuplightmaps();
void cleanshadowmap();
void initlights();
void cleanreflections();
void cleanupsky();
void particleinit();
void updateparticles();
void cleanupparticles();
void clear_mdls();
void cleanupmodels();

// ---------------------------------------------------------------------------
// User interface and fonts

namespace gui
{
    extern int &mainmenu;
    void setup();
    void update();
    bool keypress(int code, bool isdown, int cooked);
    bool movecursor(int &dx, int &dy);
    bool hascursor(bool targeting);
    void getcursorpos(float &x, float &y);
}

void addchange(const char *desc, int type);
void clearchanges(int type);
bool setfont(const char *name);
void reloadfonts();

// ---------------------------------------------------------------------------
// Movie recorder

namespace recorder
{
    void stop();
    void cleanup();
    void capture();
}
void movie(const char *name);

#endif
