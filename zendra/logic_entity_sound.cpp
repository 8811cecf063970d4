// The map sound of a logic entity on the client: a world sound entity plays
// its sound while the camera is within the entity's radius.
#include "cube.h"
#include "localplayer.h"
#include "logic_system.h"
#include "sound.h"

void CLogicEntity::setSound(const char *name)
{
    logger::log(logger::DEBUG, "setSound: %s\r\n", name ? name : "");
    if(!hasbody()) return;
    logger::log(logger::DEBUG, "(2) setSound: %s\r\n", name ? name : "");
    keepsoundname(name);
    if(staticEntity) restartmapsound(staticEntity, sndname);
}

// A channel that still plays for the entity (its visible mark) is stopped
// rather than doubled.
void restartmapsound(extentity *e, const char *name)
{
    stopmapsound(e);
    if(!camera1 || camera1->o.dist(e->o) >= e->attr2) return;
    if(e->visible) stopmapsound(e);
    else if(name) playmapsound(name, e, e->attr4, -1);
}
