// Where messages leave for the network: the server host's send to one
// client (sendf), its client count, and the client's queue of messages for
// the server (game::addmsg), with the server records that some sends touch.
// The network hosts deliver these; until they exist, netseamstub.cpp, which
// sends nothing.
//
// A transport set in netseam::tap takes every send in place of the hosts,
// encoded by its format: this is how tests see the bytes of each send.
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
    struct transport
    {
        virtual ~transport() {}
        // One send: the client number (-1 for a message queued to the
        // server), the channel, the reliability and the bytes, the code
        // first. False when the send was not taken.
        virtual bool send(int cn, int chan, bool reliable, vector<uchar> &data) = 0;
        // What getnumclients answers.
        virtual int numclients() = 0;
    };

    extern transport *tap;

    // Writes the format's values to p; true when the format asks for a
    // reliable send anywhere.
    bool encode(vector<uchar> &p, const char *f, va_list args);
}

#endif
