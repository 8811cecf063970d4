// The logic entity behind a world entity, a model or a moving body, as the
// engine reads it: its kind, its script table, its model and collision box,
// its animation and sound, and the registry's look-ups from either engine
// side. The game module keeps the registry (zendra/logic_system.cpp,
// logic_entity.cpp); registering, the scripts' set-up and the script API's
// reads are its own (logic_system.h).
#ifndef KORVEX_LOGICENTITY_H
#define KORVEX_LOGICENTITY_H

#include "cube.h"
#include "model.h"

enum { LE_NONE = 0, LE_DYNAMIC, LE_STATIC, LE_NONMEKEL };

enum { MAX_ATTACHMENTS = 20 };

struct CLogicEntity
{
    physent *dynamicEntity;   // not owned
    extentity *staticEntity;  // not owned: the world's entity list holds it
    bool nonMekel;
    int uniqueId;             // a script-only entity's id; -8 in the other kinds
    int luaRef;               // the script table, when 0 or more
    float collisionRadiusWidth, collisionRadiusHeight; // -1: unset
    model *theModel;          // owned by the model registry
    modelattach attachments[MAX_ATTACHMENTS + 2]; // ended by a null tag; texts owned
    vec attachmentPositions[MAX_ATTACHMENTS];
    int animation, startTime;
    bool canMove;
    char *sndname;            // owned copy
    int lastActualRenderMillis;

    CLogicEntity();
    explicit CLogicEntity(physent *body);
    explicit CLogicEntity(extentity *ent);
    explicit CLogicEntity(int nonmekeluid);
    ~CLogicEntity();
    CLogicEntity(const CLogicEntity &) = delete;
    CLogicEntity &operator=(const CLogicEntity &) = delete;

    int getType() const;
    int getUniqueId() const;

    vec getOrigin();
    void setOrigin(const vec &v);
    float getRadius();

    int getAnimation() const { return animation; }
    int getStartTime() const { return startTime; }
    int getAnimationFrame() const { return 0; }
    void setAnimation(int a);

    const char *getClass();

    model *getModel();
    void setModel(const char *name);

    void setAttachments(const char *text);
    vec getAttachmentPosition(const char *tag);

    bool getCanMove() const { return canMove; }
    void setCanMove(bool value) { canMove = value; }

    void setSound(const char *name);
    const char *getSound() const;

    void noteActualRender() { lastActualRenderMillis = lastmillis; }

    // The collision width and height the script table holds (0 when absent).
    void scriptcollisionradii(float &width, float &height);
    // Stores a copy of a sound name as the entity's own.
    void keepsoundname(const char *name);

private:
    bool hasbody() const { return dynamicEntity || staticEntity; }
    bool ismapmodel() const;
    bool mapmodelbox(vec &center, vec &radius);
    void clearattachments();
};

// The sound name of the entity that owns a world sound entity, and the box
// of a map model.
const char *mapsoundname(extentity &e);
bool mapmodelbox(const extentity &e, bool selection, vec &center, vec &radius);

namespace LogicSystem
{
    // Empties the registry and the script entity store; init then starts a
    // fresh script state for the map that loads.
    void init();
    void clear();

    CLogicEntity *getLogicEntity(int uniqueId);
    CLogicEntity *getLogicEntity(const extentity &entity);
    CLogicEntity *getLogicEntity(physent *entity);

    int getUniqueId(extentity *entity);
    int getUniqueId(physent *entity);

    // Clears every entity's references to a model about to be freed: the
    // model it shows and those of its attachments.
    void forgetmodel(model *m);
}

#endif
