// What the send operations of the messages share: the log line of each send
// and the channel that messages travel on.
#ifndef KORVEX_MESSAGE_SENDING_H
#define KORVEX_MESSAGE_SENDING_H

#include "cube.h"

namespace MessageSystem
{
    enum { MESSAGE_CHANNEL = 1 };

    // Whom a send to clients is meant for, among the client slots it walks:
    // the players only (not the NPCs' clients nor the server's own one),
    // everybody but the server's own client, or the players and the
    // server's own client.
    enum recipientfilter { PLAYERS, ALL_BUT_OWN, PLAYERS_AND_OWN };

    // Whether a send with that filter reaches client slot cn. The dedicated
    // server decides by the client's record and game entity and logs each
    // slot it reaches; the client program reaches every slot.
    bool reaches(recipientfilter filter, int cn);

    template<class T> static void logsending()
    {
        logger::log(logger::DEBUG, "Sending a message of type %s (%d)\r\n", T::NAME, T::CODE);
    }
}

#endif
