// Stand-ins for the game's client protocol and the spectator's following
// until they exist: nothing arrives, nothing is sent (chat and edits
// included), nobody is followed.
#include "protocolseam.h"
#include "game.h"
#include "nethostsseam.h"

void gets2c() {}

// Illegal content from the server: shown, and by default the end of the
// connection.
void neterr(const char *text, bool disc)
{
    conoutf(CON_ERROR, "\f3illegal network message (%s)", text);
    if(disc) disconnect(false, true);
}

namespace game
{
    int following = -1;
    int followdir = 0;

    void nextfollow(int dir) { following = -1; followdir = 0; }
    void stopfollowing() { following = -1; followdir = 0; }
    const char *colorname(fpsent *d, const char *name, const char *prefix) { return name ? name : d->name; }
    void c2sinfo(bool force) {}
    void toserver(char *text) {}
    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3) {}
}
