// A tap on what leaves the program: while recording is on, every packet the
// server host builds with sendf and every message the client queues with
// game::addmsg is kept in the outbox instead of being delivered, and the
// server's client count reads numclients. Tests read the bytes of a send
// there, and a sweep of hostile script calls runs with it on so that
// nothing leaves the machine.
#ifndef KORVEX_NETSEAM_H
#define KORVEX_NETSEAM_H

#include "cube.h"
// The sends it taps.
#include "server.h"
#include "gameserver.h"
#include "clientqueue.h"

namespace netseam
{
    // One send: the client number (-1 for a message queued to the server),
    // the channel, the reliability and the bytes, the code first.
    struct sent
    {
        int cn, chan;
        bool reliable;
        vector<uchar> data;
    };

    extern bool recording;
    extern int numclients;
    extern vector<sent *> outbox;
    void keep(int cn, int chan, bool reliable, const uchar *data, int len);
    void clear();
}

#endif
