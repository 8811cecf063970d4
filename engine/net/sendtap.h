// Where messages leave for the network: the server host's send to one
// client (sendf), its client count, and the client's queue of messages for
// the server (game::addmsg), with the server records that some sends touch.
// The network hosts deliver these (engine/net/server.cpp, fpsgame/clientqueue.cpp,
// fpsgame/gameserver.cpp).
//
// A transport set in sendtap::tap is offered every send before the hosts
// deliver it, with the bytes the send encoded: tests see the bytes of each
// send there, and a sweep of hostile script calls keeps everything on the
// machine.
#ifndef KORVEX_SENDTAP_H
#define KORVEX_SENDTAP_H

#include "cube.h"
// The sends it taps.

namespace sendtap
{
    struct transport
    {
        virtual ~transport() {}
        // One send: the client number (-1 for a message queued to the
        // server), the channel, the reliability and the bytes, the code
        // first. True when the transport took it: then the hosts do not
        // deliver it.
        virtual bool send(int cn, int chan, bool reliable, vector<uchar> &data) = 0;
        // What getnumclients answers; negative to leave it to the host.
        virtual int numclients() = 0;
    };

    extern transport *tap;

    // Offers a send to the tap; true when it took it.
    bool offer(int cn, int chan, bool reliable, const uchar *data, int len);
    // The tap's client count, or -1 without a tap or when it leaves it.
    int tappedclients();
}

#endif
