// The server host's door: every connection attempt is screened before ENet
// gives it a peer. One address elsewhere holds a few connections at most;
// an address lately turned away for want of room waits a while; and the
// connections that have not logged in share a pool of their own, so that
// however many of them there are, the players' places stay free for logins
// and a newcomer still finds room.
#ifndef KORVEX_ADMISSION_H
#define KORVEX_ADMISSION_H

#include "cube.h"
#include <enet/enet.h>

namespace admission
{
    // The host's intercept: 1 drops the datagram unread, 0 lets ENet have it.
    int ENET_CALLBACK screen(ENetHost *host, ENetEvent *event);
    // The connection attempts of an address elsewhere are dropped unread for
    // a while (REFUSAL_COOLDOWN).
    void turnedaway(uint address);
}

#endif
