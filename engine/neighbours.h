// What the client shell calls in the subsystems around it: the game module
// and networking, the world and its editor, the renderer, textures and
// shaders, lighting, the environment, particles, models, the user interface
// and the movie recorder.
//
// A subsystem that exists declares its part in its own header, included
// here. The blocks below belong to subsystems not built yet: when one lands
// it declares them in its own header (this file then includes that header in
// place of the block) and its definitions replace the neutral stand-ins in
// the <subsystem>stub.cpp files. Functions and constant-initialised
// variables there are weak, so that a real definition wins at link time;
// variables that need code to initialise them (engine variables, vectors)
// are not, and go when their subsystem defines them. Engine variables follow
// the engine's convention of an int reference to the variable's storage.
#ifndef KORVEX_NEIGHBOURS_H
#define KORVEX_NEIGHBOURS_H

#include "cube.h"
#include "client_system.h"
#include "entities.h"
#include "game.h"
#include "glcaps.h"
#include "logic_system.h"
#include "messages.h"
#include "rendertext.h"
#include "texture.h"
#include "world.h"

// ---------------------------------------------------------------------------
// Game module, networking and the client session

namespace game
{
    void parseoptions(vector<const char *> &args);
    bool ispaused();
    void changemap(const char *name);
    void toserver(char *text);
    int clipconsole(int w, int h);
    void loadconfigs();
    const char *savedservers();
    const char *autoexec();
    // Whether the player may switch editing on now.
    bool allowedittoggle();
}

bool serveroption(char *opt);
void initserver(bool listen, bool dedicated);
void serverslice(bool dedicated, uint timeout);
void cleanupserver();
void abortconnect();
void disconnect(bool async, bool cleanup);
void localdisconnect(bool cleanup, int cn);
void clientkeepalive();

namespace local_server
{
    void try_connect();
}

namespace ClientSystem
{
    void frameTrigger(int curtime);
}

// ---------------------------------------------------------------------------
// Camera, GUI and targeting control

namespace GuiControl
{
    void menuKeyClickTrigger();
}

namespace TargetingControl
{
    extern vec targetPosition;
    extern CLogicEntity *targetLogicEntity;
    void determineMouseTarget(bool forceEntityCheck);
}

// The scoreboard window (defined with the script host's scoreboard variable).
void scorebshow(bool on);

// ---------------------------------------------------------------------------
// World editor

void tryedit();
void cleanupblendmap();
// Refreshes the editor's list of recently used textures.
void filltexlist();

namespace EditingSystem
{
    extern bool madeChanges;
}

// ---------------------------------------------------------------------------
// World renderer

extern bool envmapping;

// The caustic light and model lighting, lowered on cards with few units.
extern int &caustics, &lightmodels;

void gl_drawframe(int w, int h);
void gl_drawmainmenu(int w, int h);
void recomputecamera();
void mousemove(int dx, int dy);
void cleanupgl();
void cleanupva();
void cleanupglare();
void cleanupdepthfx();
// Pushes its result on the script stack.
void getwallclock();

// ---------------------------------------------------------------------------
// Shaders

#include "shader.h"

// ---------------------------------------------------------------------------
// Lighting, environment, particles and models

// The shadow map's smoothed peel test, read by the shadow-map variants.
extern int &smoothshadowmappeel;

// The material code of a material name, -1 for other names.
int findmaterial(const char *name);

void initdecals();
void cleanuplightmaps();
void cleanshadowmap();
void cleanupsky();
void particleinit();
void updateparticles();
void cleanupparticles();
void clear_mdls();
void cleanupmodels();

// ---------------------------------------------------------------------------
// User interface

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
