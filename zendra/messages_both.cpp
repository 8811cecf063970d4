// The receives both programs run alike. The server reads a player's edit
// mode from its own client's copy of the relay, so that its record of the
// player's state matches what every client shows.
#include "cube.h"
#include "game.h"
#include "messages.h"
#include "server.h"

namespace MessageSystem
{
    void EditModeS2C::receive(int receiver, int sender, ucharbuf &p)
    {
        if(!readfields(p)) return;
        fpsent *d = game::getclient(number(0));
        if(!d) return;
        if(number(1))
        {
            d->editstate = d->state;
            d->state = CS_EDITING;
        }
        else d->state = d->editstate;
    }
}
