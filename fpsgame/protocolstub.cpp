// Stand-ins for the game's client protocol and the spectator's following
// until they exist: nothing arrives, nothing is sent (chat and edits
// included), nobody is followed. Weak, so the real definitions replace them
// at link time.
#include "game.h"
#include "neighbours.h"
#include "octa.h"
#include "editing_system.h"

#define STANDIN __attribute__((weak))

STANDIN void gets2c() {}

// Illegal content from the server: shown, and by default the end of the
// connection.
STANDIN void neterr(const char *text, bool disc)
{
    conoutf(CON_ERROR, "\f3illegal network message (%s)", text);
    if(disc) disconnect(false, true);
}

namespace game
{
    STANDIN int following = -1;
    STANDIN int followdir = 0;

    STANDIN void nextfollow(int dir) { following = -1; followdir = 0; }
    STANDIN void stopfollowing() { following = -1; followdir = 0; }
    STANDIN const char *colorname(fpsent *d, const char *name, const char *prefix) { return name ? name : d->name; }
    STANDIN void c2sinfo(bool force) {}
    STANDIN void toserver(char *text) {}
    // Nothing is sent, but an announced edit is an unsaved change all the same.
    STANDIN void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3) { EditingSystem::madeChanges = true; }
}

// Edit-mode admission until the session exists (not weak: each goes when
// the game's protocol defines it): a client without a session is its own
// administrator, and there is no server to tell.
#include "octaedit.h"

namespace game
{
    bool allowedittoggle() { return true; }
    void edittoggled(bool on) {}
}
