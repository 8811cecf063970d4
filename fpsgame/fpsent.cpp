// The player record: its values on creation, its reset for spawning and
// what it frees.
#include "cube.h"
#include "editor.h"
#include "game.h"
#include "logic_system.h"

fpsent::fpsent()
    : weight(100), clientnum(-1), privilege(0), lastupdate(0), plag(0), ping(0), lifesequence(0), lastpain(0),
      lastaction(0), lastattackgun(0), attacking(false), lasttaunt(0), lastpickup(0), lastpickupmillis(0),
      lastbase(0), superdamage(0), frags(0), deaths(0), totaldamage(0), totalshots(0), edit(nullptr),
      deltayaw(0), deltapitch(0), newyaw(0), newpitch(0), smoothmillis(-1), ai(nullptr), lastServerUpdate(0),
#ifdef SERVER
      serverControlled(false),
#endif
      logicEntity(nullptr), turn_move(0), look_updown_move(0), physsteps(0), physframetime(5), lastphysframe(0),
      lastPhysicsPosition(0, 0, 0), mapDefinedPositionData(0), uniqueId(UID_UNBOUND)
{
    name[0] = team[0] = info[0] = '\0';
    fpsent::reset();
}

// A logic entity may outlive its body until the scripts unregister it; it
// must not be left pointing at the freed record.
fpsent::~fpsent()
{
    if(logicEntity && logicEntity->dynamicEntity == this) logicEntity->dynamicEntity = nullptr;
    freeeditinfo(edit);
}

void fpsent::stopmoving()
{
    dynent::stopmoving();
    turn_move = look_updown_move = 0;
}

void fpsent::reset()
{
    dynent::reset();
    fpsent::stopmoving();
    physsteps = 0;
    physframetime = 5;
    lastphysframe = lastmillis;
    lastPhysicsPosition = vec(0, 0, 0);
    mapDefinedPositionData = 0;
}
