// The dedicated server's recipient filters. Its client slots hold remote
// players, the clients of its NPCs and its own client in slot 0; a message
// for players must not reach the NPCs' clients (whose packets the server
// parses itself), and most must not reach its own client either.
#include "clientinfo.h"
#include "cube.h"
#include "game.h"
#include "gameserver.h"
#include "message_sending.h"
#include "server.h"

namespace MessageSystem
{
    // A slot without a game entity counts as not server-controlled.
    static bool servercontrolled(int cn)
    {
        fpsent *d = game::getclient(cn);
        return d && d->serverControlled;
    }

    // A slot without a record reads as -1 and passes every filter; the send
    // then finds no one there.
    static int recordeduid(int cn)
    {
        int *uid = server::getUniqueId(cn);
        return uid ? *uid : -1;
    }

    bool reaches(recipientfilter filter, int cn)
    {
        int uid = recordeduid(cn);
        bool controlled = servercontrolled(cn), own = uid == server::UID_SERVER_CLIENT;
        bool passes = false;
        switch(filter)
        {
            case PLAYERS: passes = !controlled && !own; break;
            case ALL_BUT_OWN: passes = !own; break;
            case PLAYERS_AND_OWN: passes = !controlled || own; break;
        }
        if(passes) logger::log(logger::DEBUG, "Sending to %d (%d) ((%d))\r\n", cn, uid, filter == PLAYERS ? 0 : int(controlled));
        return passes;
    }
}
