#include "peerlink.h"

#include <enet/time.h>
#include <enet/protocol.h>

void keeplossypeer(ENetPeer *peer)
{
    enet_peer_timeout(peer, PEER_TIMEOUT_LIMIT, PEER_TIMEOUT_MIN, PEER_TIMEOUT_MAX);
}

static enet_uint32 resendbound(const ENetPeer &peer)
{
    enet_uint32 wait = peer.roundTripTime + 4 * peer.roundTripTimeVariance;
    return wait > enet_uint32(RESEND_FLOOR) ? wait : enet_uint32(RESEND_FLOOR);
}

// A command not yet sent has no wait (0) and keeps ENet's first one.
static void bound(ENetList &commands, enet_uint32 limit)
{
    for(ENetListIterator i = enet_list_begin(&commands); i != enet_list_end(&commands); i = enet_list_next(i))
    {
        ENetOutgoingCommand &command = *(ENetOutgoingCommand *)i;
        if(command.roundTripTimeout > limit) command.roundTripTimeout = limit;
    }
}

// ENet looks for resends when its peer's next time-out comes: the earliest
// of the bounded waits, none of which ends sooner.
static void nexttimeout(ENetPeer &peer)
{
    ENetList &sent = peer.sentReliableCommands;
    if(enet_list_empty(&sent)) return;
    enet_uint32 earliest = 0;
    for(ENetListIterator i = enet_list_begin(&sent); i != enet_list_end(&sent); i = enet_list_next(i))
    {
        const ENetOutgoingCommand &command = *(const ENetOutgoingCommand *)i;
        enet_uint32 due = command.sentTime + command.roundTripTimeout;
        if(i == enet_list_begin(&sent) || ENET_TIME_LESS(due, earliest)) earliest = due;
    }
    peer.nextTimeout = earliest;
}

void boundresends(ENetHost *host)
{
    if(!host) return;
    for(size_t i = 0; i < host->peerCount; i++)
    {
        ENetPeer &peer = host->peers[i];
        if(peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE) continue;
        enet_uint32 limit = resendbound(peer);
        // Those on their way, and those a time-out put back to go again.
        bound(peer.sentReliableCommands, limit);
        bound(peer.outgoingCommands, limit);
        nexttimeout(peer);
    }
}

bool acknowledgedall(const ENetPeer &peer)
{
    if(!enet_list_empty(&peer.sentReliableCommands)) return false;
    const ENetList &waiting = peer.outgoingCommands;
    for(ENetListIterator i = enet_list_begin(&waiting); i != enet_list_end(&waiting); i = enet_list_next(i))
    {
        const ENetOutgoingCommand &command = *(const ENetOutgoingCommand *)i;
        if(command.command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) return false;
    }
    return true;
}
