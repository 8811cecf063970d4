// The game module's hooks as the engine calls them: start-up options, pause,
// map requests, the configuration file names, and the game's own part of
// map files. The game module delivers them (gamehooks.cpp, follow.cpp,
// names.cpp, render.cpp and physicshooks.cpp).
#ifndef KORVEX_GAMEHOOKS_H
#define KORVEX_GAMEHOOKS_H

#include "cube.h"

struct fpsent;

namespace game
{
    // How the HUD shows the minimap, and whether the world needs one drawn
    // (not while the main menu is up).
    extern int &useminimap, &minminimapzoom, &maxminimapzoom, &forceminminimapzoom, &forcemaxminimapzoom, &minimapsides,
               &minimaprightalign;
    extern float &minimapradius, &minimapxpos, &minimapypos, &minimaprotation;
    bool needminimap();
    void parseoptions(vector<const char *> &args);
    bool ispaused();
    void changemap(const char *name);
    // A map has started: the players are reset for it.
    void startmap(const char *name);
    int clipconsole(int w, int h);
    void loadconfigs();
    const char *savedservers();

    // The configuration files: the saved one, the one restored after a
    // failed start, the defaults and the user's own start-up script.
    const char *savedconfig();
    const char *restoreconfig();
    const char *defaultconfig();
    const char *autoexec();

    // The game's part of a map: a new empty map, the game the file was
    // written for, its extra bytes, its info line, what to preload.
    void newmap(int size);
    const char *gameident();
    void readgamedata(vector<char> &extras);
    void writegamedata(vector<char> &extras);
    const char *getmapinfo();
    void preload();

    // Following another player while spectating, and a player's name as
    // shown.
    extern int following, followdir;
    void nextfollow(int dir);
    void stopfollowing();
    // The player being followed, or null.
    fpsent *followingplayer();
    const char *colorname(fpsent *d, const char *name = nullptr, const char *prefix = "");
    // Whether a received position may move the body.
    bool allowmove(physent *d);

    // The frame's game passes: the dynamic entities, the first-person
    // avatar, the game's HUD and the share of the screen height from its
    // top that stays above that HUD (0..1).
    void rendergame(bool mainpass);
    void renderavatar();
    void gameplayhud(int w, int h);
    float abovegameplayhud();

    // The frame's update of the game's world, and its moving bodies by
    // index (null past the last).
    void updateworld();
    int numdynents();
    dynent *iterdynents(int i);
    // This frame's fixed physics steps of one of the game's bodies: their
    // count and length, and the time the last of them ends; false, with
    // nothing set, for a body that no logic entity holds.
    bool physicspacing(physent *pl, int &steps, int &frametime, int &lastframe);

    // This frame's dynamic lights of the game (targetlight.cpp): a light
    // and a mark on the floor at the entity the player aims at.
    void adddynlights();
    // Moves a light with its owner; this game's lights keep their place.
    void dynlighttrack(physent *owner, vec &o, vec &hud);
}

namespace world
{
    // Runs the current map's map.lua (kx_world.cpp).
    void run_mapscript();
}

// The logic layer's editing, session and messages as the editor, the map
// loader and the quit path call them.
namespace EditingSystem
{
    // Whether the map changed since it was loaded or saved.
    extern bool madeChanges;
    // A new logic entity at the selection: at its corner, or (atface) in
    // the open space before the selected face, where it can be seen and
    // lights the face.
    void newent(const char *_class, const char *stateData, bool atface = false);
}

namespace ClientSystem
{
    // Empties the HUD queue.
    void cleanupHUD();
}

namespace MessageSystem
{
    void send_ActiveEntitiesRequest(const char *scenarioCode);
    void send_RequestLogicEntityRemoval(int uniqueId);
    namespace MessageManager
    {
        // Frees every registered type (end of program, tests).
        void clear();
    }
}

#endif
