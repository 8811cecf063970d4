// Stand-ins for the client connection, the client protocol, the editor's
// copy buffers and the spectator's following until they exist: nothing
// arrives, nothing is sent, nobody is followed. Weak, so the real
// definitions replace them at link time.
#include "game.h"

#define STANDIN __attribute__((weak))

void disconnect(bool async, bool cleanup);

// The server program has no connection of its own to end.
STANDIN void disconnect(bool async, bool cleanup) {}

STANDIN void gets2c() {}

// Illegal content from the server: shown, and by default the end of the
// connection.
STANDIN void neterr(const char *text, bool disc)
{
    conoutf(CON_ERROR, "\f3illegal network message (%s)", text);
    if(disc) disconnect(false, true);
}

STANDIN void freeeditinfo(editinfo *&e) { e = nullptr; }

namespace game
{
    STANDIN int following = -1;
    STANDIN int followdir = 0;

    STANDIN void nextfollow(int dir) { following = -1; followdir = 0; }
    STANDIN void stopfollowing() { following = -1; followdir = 0; }
    STANDIN const char *colorname(fpsent *d, const char *name, const char *prefix) { return name ? name : d->name; }
    STANDIN void c2sinfo(bool force) {}
}
