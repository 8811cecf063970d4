// What the mouse points at, and how many fixed physics steps each moving
// entity runs this frame.
#ifndef KORVEX_TARGETING_H
#define KORVEX_TARGETING_H

#include "cube.h"
#include "gameview.h"

struct CLogicEntity;

namespace TargetingControl
{
    extern vec worldPosition, targetPosition;
    extern CLogicEntity *targetLogicEntity;

    void intersectClosestDynamicEntity(vec &from, vec &to, physent *targeter, float &dist, dynent *&target);
    void intersectClosestMapmodel(vec &from, vec &to, float &dist, extentity *&target);
    void intersectClosest(vec &from, vec &to, physent *targeter, float &dist, CLogicEntity *&entity);
    void determineMouseTarget(bool forceEntityCheck = false);

    float calculateMovement(physent *entity);
    // Decides this frame's fixed steps of a game body (an fpsent): their
    // count and length, and the time the last of them ends.
    void calcPhysicsFrames(physent *entity);
}

extern int &has_mouse_target;

#endif
