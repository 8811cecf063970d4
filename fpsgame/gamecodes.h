// The game stream: the codes of the game module (below 1000), how many
// compact integers each message of them occupies, and the server's vetting
// of the codes a client sends. Codes 1001 to 1035 are the typed messages.
#ifndef KORVEX_GAMECODES_H
#define KORVEX_GAMECODES_H

#include "channels.h"
#include "clientinfo.h"

enum
{
        N_CONNECT = 0, N_SERVINFO, N_WELCOME, N_INITCLIENT, N_POS, N_TEXT, N_SOUND, N_CDIS, N_SHOOT,
        N_EXPLODE, N_SUICIDE, N_DIED, N_DAMAGE, N_HITPUSH, N_SHOTFX, N_TRYSPAWN, N_SPAWNSTATE, N_SPAWN,
        N_FORCEDEATH, N_GUNSELECT, N_TAUNT, N_MAPCHANGE, N_MAPVOTE, N_ITEMSPAWN, N_ITEMPICKUP, N_ITEMACC,
        N_PING, N_PONG, N_CLIENTPING, N_TIMEUP, N_MAPRELOAD, N_FORCEINTERMISSION, N_SERVMSG, N_ITEMLIST,
        N_RESUME, N_EDITMODE, N_EDITENT, N_EDITF, N_EDITT, N_EDITM, N_FLIP, N_COPY, N_PASTE, N_ROTATE,
        N_REPLACE, N_DELCUBE, N_REMIP, N_NEWMAP, N_GETMAP, N_SENDMAP, N_CLIPBOARD, N_EDITVAR, N_MASTERMODE,
        N_KICK, N_CLEARBANS, N_CURRENTMASTER, N_SPECTATOR, N_SETMASTER, N_SETTEAM, N_BASES, N_BASEINFO,
        N_BASESCORE, N_REPAMMO, N_BASEREGEN, N_ANNOUNCE, N_LISTDEMOS, N_SENDDEMOLIST, N_GETDEMO, N_SENDDEMO,
        N_DEMOPLAYBACK, N_RECORDDEMO, N_STOPDEMO, N_CLEARDEMOS, N_TAKEFLAG, N_RETURNFLAG, N_RESETFLAG,
        N_INVISFLAG, N_TRYDROPFLAG, N_DROPFLAG, N_SCOREFLAG, N_INITFLAGS, N_SAYTEAM, N_CLIENT, N_AUTHTRY,
        N_AUTHCHAL, N_AUTHANS, N_REQAUTH, N_PAUSEGAME, N_ADDBOT, N_DELBOT, N_INITAI, N_FROMAI, N_BOTLIMIT,
        N_BOTBALANCE, N_MAPCRC, N_CHECKMAPS, N_SWITCHNAME, N_SWITCHMODEL, N_SWITCHTEAM, NUMSV
};


namespace server
{
    struct clientinfo;

    // The number of compact integers of a message with that code, the code
    // included; 0 for a message of variable length; -1 for an absent code.
    int msgsizelookup(int msg);

    // A code read from a client: the code itself, -1 for a code only the
    // server may send, -2 when the client sent too many messages.
    int checktype(int type, clientinfo *ci);

    // Messages from one client between two world-state packets.
    enum { MAXMESSAGESPERPERIOD = 200 };
}

#endif
