// The game's dynamic lights: while the mouse is free (not looking around),
// the logic entity under it glows green (a moving one) or blue (a static
// one), and a white mark lies on the floor below it.
#include "camera_control.h"
#include "clientqueue.h"
#include "cube.h"
#include "lighting.h"
#include "logic_system.h"
#include "physics.h"
#include "targeting.h"

namespace game
{
    void adddynlights()
    {
        if(GuiControl::isMouselooking()) return;
        CLogicEntity *target = TargetingControl::targetLogicEntity;
        if(!target) return;
        vec colour;
        switch(target->getType())
        {
            case LE_DYNAMIC: colour = vec(0.25f, 1, 0.25f); break;
            case LE_STATIC: colour = vec(0.25f, 0.25f, 1); break;
            default: return;
        }
        vec o = target->getOrigin();
        float radius = target->getRadius();
        adddynlight(o, 2 * radius, colour);
        vec floor;
        float dist = rayfloor(o, floor);
        if(dist < 0) return;
        adddecal(DECAL_DECAL, vec(o).sub(vec(0, 0, dist)), floor, radius, bvec(255, 255, 255));
    }

    void dynlighttrack(physent *owner, vec &o, vec &hud) {}
}
