// The two boxes every model answers for: the collision box and the drawing
// bounds, either from the model's mesh or, for models whose map entities
// size themselves, from the logic entity.
#include "model.h"
#include "cube.h"
#include "logicentity.h"

// The per-entity box: the entity's width and height, read from its script
// table the first time and kept (the entity's setters change them later).
static void entitybox(CLogicEntity *entity, vec &center, vec &radius)
{
    float width = entity->collisionRadiusWidth, height = entity->collisionRadiusHeight;
    if(width < 0)
    {
        entity->scriptcollisionradii(width, height);
        entity->collisionRadiusWidth = width;
        entity->collisionRadiusHeight = height;
    }
    center = vec(0, 0, height);
    radius = vec(width, width, height);
}

void model::meshbox(int frame, vec &center, vec &radius)
{
    if(frame) calcbb(frame, center, radius);
    else
    {
        if(bbradius.iszero()) calcbb(0, bbcenter, bbradius);
        center = bbcenter;
        radius = bbradius;
    }
    radius.add(bbextend);
}

void model::collisionbox(int frame, vec &center, vec &radius, CLogicEntity *entity)
{
    if(perentitycollisionboxes && entity) { entitybox(entity, center, radius); return; }
    meshbox(frame, center, radius);
    if(collideradius)
    {
        center.x = center.y = 0;
        radius.x = radius.y = collideradius;
    }
    if(collideheight) center.z = radius.z = collideheight * 0.5f;
}

void model::boundbox(int frame, vec &center, vec &radius, CLogicEntity *entity)
{
    if(perentitycollisionboxes && entity) { entitybox(entity, center, radius); return; }
    meshbox(frame, center, radius);
}
