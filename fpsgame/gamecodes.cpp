// The size table of the game stream and the vetting of client codes.
#include "gamecodes.h"
#include "clientinfo.h"
#include "cube.h"
#include "editor.h"

namespace server
{
    // (code, size) pairs in ascending code order; N_CLIPBOARD has none.
    static const int msgsizes[] =
    {
        N_CONNECT, 0, N_SERVINFO, 5, N_WELCOME, 2, N_INITCLIENT, 0, N_POS, 0,
        N_TEXT, 0, N_SOUND, 2, N_CDIS, 2, N_SHOOT, 0, N_EXPLODE, 0,
        N_SUICIDE, 1, N_DIED, 4, N_DAMAGE, 6, N_HITPUSH, 7, N_SHOTFX, 9,
        N_TRYSPAWN, 1, N_SPAWNSTATE, 14, N_SPAWN, 3, N_FORCEDEATH, 2, N_GUNSELECT, 2,
        N_TAUNT, 1, N_MAPCHANGE, 0, N_MAPVOTE, 0, N_ITEMSPAWN, 2, N_ITEMPICKUP, 2,
        N_ITEMACC, 3, N_PING, 2, N_PONG, 2, N_CLIENTPING, 2, N_TIMEUP, 2,
        N_MAPRELOAD, 1, N_FORCEINTERMISSION, 1, N_SERVMSG, 0, N_ITEMLIST, 0, N_RESUME, 0,
        N_EDITMODE, 2, N_EDITENT, 11, N_EDITF, 16, N_EDITT, 16, N_EDITM, 16,
        N_FLIP, 14, N_COPY, 14, N_PASTE, 14, N_ROTATE, 15, N_REPLACE, 17,
        N_DELCUBE, 14, N_REMIP, 1, N_NEWMAP, 2, N_GETMAP, 1, N_SENDMAP, 0,
        N_EDITVAR, 0, N_MASTERMODE, 2, N_KICK, 2, N_CLEARBANS, 1, N_CURRENTMASTER, 3,
        N_SPECTATOR, 3, N_SETMASTER, 0, N_SETTEAM, 0, N_BASES, 0, N_BASEINFO, 0,
        N_BASESCORE, 0, N_REPAMMO, 1, N_BASEREGEN, 6, N_ANNOUNCE, 2, N_LISTDEMOS, 1,
        N_SENDDEMOLIST, 0, N_GETDEMO, 2, N_SENDDEMO, 0, N_DEMOPLAYBACK, 3, N_RECORDDEMO, 2,
        N_STOPDEMO, 1, N_CLEARDEMOS, 2, N_TAKEFLAG, 2, N_RETURNFLAG, 3, N_RESETFLAG, 4,
        N_INVISFLAG, 3, N_TRYDROPFLAG, 1, N_DROPFLAG, 6, N_SCOREFLAG, 6, N_INITFLAGS, 6,
        N_SAYTEAM, 0, N_CLIENT, 0, N_AUTHTRY, 0, N_AUTHCHAL, 0, N_AUTHANS, 0,
        N_REQAUTH, 0, N_PAUSEGAME, 2, N_ADDBOT, 2, N_DELBOT, 1, N_INITAI, 0,
        N_FROMAI, 2, N_BOTLIMIT, 2, N_BOTBALANCE, 2, N_MAPCRC, 0, N_CHECKMAPS, 1,
        N_SWITCHNAME, 0, N_SWITCHMODEL, 2, N_SWITCHTEAM, 0,
        -1, -1
    };

    // Scans the pairs from the front, so the result does not depend on their order. N_TAUNT gives
    // 1 and N_TEXT 0, while N_CLIPBOARD runs to the end and gives -1.
    int msgsizelookup(int msg)
    {
        // Tests for a negative code, not for zero, because N_CONNECT is 0 and heads the table. The
        // closing -1 pair stops the scan, so it must stay last.
        for(const int *p = msgsizes; *p >= 0; p += 2) if(*p == msg) return p[1];
        return -1;
    }

    // Codes that only the server sends, in their stored order.
    static const int serveronly[] =
    {
        N_SERVINFO, N_INITCLIENT, N_WELCOME, N_MAPRELOAD, N_SERVMSG, N_DAMAGE, N_HITPUSH, N_SHOTFX, N_DIED,
        N_SPAWNSTATE, N_FORCEDEATH, N_ITEMACC, N_ITEMSPAWN, N_TIMEUP, N_CDIS, N_CURRENTMASTER, N_PONG,
        N_RESUME, N_BASESCORE, N_BASEINFO, N_BASEREGEN, N_ANNOUNCE, N_SENDDEMOLIST, N_SENDDEMO,
        N_DEMOPLAYBACK, N_SENDMAP, N_DROPFLAG, N_SCOREFLAG, N_RETURNFLAG, N_RESETFLAG, N_INVISFLAG,
        N_CLIENT, N_AUTHCHAL, N_INITAI
    };

    static bool isserveronly(int type)
    {
        loopi(sizeofarray(serveronly)) if(type == serveronly[i]) return true;
        return false;
    }

    // For a remote client the order of the tests matters: server-only codes are refused before a
    // later test can let them through, and the uncounted codes return before the counter moves.
    int checktype(int type, clientinfo *ci)
    {
        if(!ci || ci->local) return type;
        if(isserveronly(type))
        {
            logger::log(logger::ERROR, "checktype has decided to return -1 for %d\r\n", type);
            return -1;
        }
        // The range follows the enum's order, so a code inserted between these two joins it.
        // N_SENDMAP lies inside it but has already been refused above.
        if(type >= N_EDITENT && type <= N_EDITVAR && editmode) return type;
        // Each position replaces the one before: a link that held them back
        // and hands them over at once sent no more than its player moved.
        if(type == N_POS) return type;
        // Counts before comparing: from 0, 199 counted messages pass and the 200th gives -2, as do
        // those after it until overflow is set back, as resetScenario does.
        if(++ci->overflow >= MAXMESSAGESPERPERIOD) return -2;
        return type;
    }
}
