// The one check of a client number that arrives from outside native code:
// from a script naming the recipients of a message, or from a peer naming
// a client. A number out of range would send a message walk through client
// slots that do not exist, so it is refused where it enters.
#ifndef KORVEX_CLIENTNUMBER_H
#define KORVEX_CLIENTNUMBER_H

namespace MessageSystem
{
    // The server holds at most this many peers, so no client number reaches it.
    enum { CLIENTSLOTS = 128 };
    // Every client, where a recipient is asked for.
    enum { ALLCLIENTS = -1 };

    // True for ALLCLIENTS (when allowall) or a client slot; anything else is
    // logged with what as the number's use and refused.
    bool validclientnumber(int cn, const char *what, bool allowall = true);
}

#endif
