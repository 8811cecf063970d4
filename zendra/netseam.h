// Where messages leave for the network: the server host's send to one
// client (sendf), its client count, and the client's queue of messages for
// the server (game::addmsg), with the server records that some sends touch.
// The network hosts define these; until they exist, neutral stand-ins
// (netseamstub.cpp) encode each send by its format into an outbox that
// records nothing unless asked to, so the bytes of every send can be seen.
#ifndef KORVEX_NETSEAM_H
#define KORVEX_NETSEAM_H

#include "cube.h"

// Format letters: a leading "r" reliable; "i" with an optional digit that
// many integers; "f" likewise floats; "s" one text; "v" a count and that
// many integers; sendf's "x" a client number to leave out.
void sendf(int cn, int chan, const char *format, ...);
int getnumclients();

namespace game
{
    bool addmsg(int type, const char *fmt = nullptr, ...);
}

namespace server
{
    // The unique id slot of client cn's record (a spare slot when there is none).
    int *getUniqueId(int cn);
    // Creates the player entity of a client whose login succeeded.
    int createluaEntity(int cn, const char *_class, const char *name);
}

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
    extern int numclients;           // what the stand-in getnumclients answers
    extern vector<sent *> outbox;
    void clear();
}

#endif
