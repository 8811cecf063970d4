// The game module's moving entities: the record of a player or NPC, the
// table of them by client number, and the per-frame update that moves them.
#ifndef KORVEX_GAME_H
#define KORVEX_GAME_H

#if !defined(CLIENT) && !defined(SERVER)
#error "fpsent differs between the client and the server: include game.h only in code built for one of them"
#endif

#include "cube.h"
#include "gamehooks.h"

struct editinfo;
struct CLogicEntity;

struct fpsent : dynent
{
    int weight;
    int clientnum, privilege, lastupdate, plag, ping;
    int lifesequence;
    int lastpain;
    int lastaction, lastattackgun;
    bool attacking;
    int lasttaunt;
    int lastpickup, lastpickupmillis, lastbase;
    int superdamage;
    int frags, deaths, totaldamage, totalshots;
    editinfo *edit;                    // copy buffer for replayed copy and paste; owned
    float deltayaw, deltapitch, newyaw, newpitch;
    int smoothmillis;                  // when smoothing began; 0 or less: none
    string name, team, info;
    void *ai;                          // set for an entity this client does not predict
    int lastServerUpdate;
#ifdef SERVER
    bool serverControlled;
#endif
    CLogicEntity *logicEntity;
    signed char turn_move, look_updown_move;
    int physsteps, physframetime, lastphysframe;
    vec lastPhysicsPosition;
    uint mapDefinedPositionData;
    int uniqueId;

    fpsent();
    ~fpsent() override;

    void reset() override;
    void stopmoving() override;
};

// Unique ids that mark records in passing: never bound, the own player
// asked for by its client number, the own player about to take its id.
enum { UID_UNBOUND = -821, UID_OWNPLAYER = -5412, UID_OWNPLAYER_BINDING = -77 };

namespace game
{
    extern fpsent *player1;
    extern vector<fpsent *> players;   // creation order, player1 first
    extern vector<fpsent *> clients;   // by client number; holes are null
    extern int maptime, maprealtime;
    extern bool spectator;
    extern int &smoothmove, &smoothdist;

    void initclient();
    fpsent *newclient(int cn);
    fpsent *getclient(int cn);
    void clientdisconnected(int cn, bool notify = true);
    void spawnplayer(fpsent *d);
    const char *getclientmapname();

    void otherplayers(int curtime);
    void predictplayer(fpsent *d, bool move);
    void moveControlledEntities();

}

// The game module's hooks, the client protocol, movement and the editor's
// copy buffers.

#endif
