// The logic-entity registry: the engine side of every script entity, bound
// under the entity's unique id to a moving body (a character), a world
// entity (an extent) or nothing (an entity that lives only in scripts),
// and found in constant time from the id or from either engine side.
#ifndef KORVEX_LOGIC_SYSTEM_H
#define KORVEX_LOGIC_SYSTEM_H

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

// What the client shell and the world code read of logic entities: kind,
// unique id and script reference (neutral for none), the sound name of the
// entity that owns a world sound entity, and the box of a map model.
int logicentitytype(CLogicEntity *entity);
int logicentityuid(CLogicEntity *entity);
int logicentityref(CLogicEntity *entity);
const char *mapsoundname(extentity &e);
bool mapmodelbox(const extentity &e, bool selection, vec &center, vec &radius);

// Restarts the map sound of a world sound entity with that name: it plays
// while the camera is within the entity's radius (attr2), at volume attr4.
void restartmapsound(extentity *e, const char *name);

namespace LogicSystem
{
    void init();
    void clear();

    CLogicEntity *registerLogicEntity(physent *entity);
    CLogicEntity *registerLogicEntity(extentity *entity);
    CLogicEntity *registerLogicEntityNonMekel(int uniqueId);
    CLogicEntity *registerLogicEntity(CLogicEntity *newEntity);
    void unregisterLogicEntityByUniqueId(int uniqueId);
    // Whether an id can be registered: valid (0 or more) and not present.
    // A refusal is logged; kind is 'D', 'S' or 'N' for the log line.
    bool mayregister(int uniqueId, char kind);

    CLogicEntity *getLogicEntity(int uniqueId);
    CLogicEntity *getLogicEntity(const extentity &entity);
    CLogicEntity *getLogicEntity(physent *entity);
    // How many logic entities are registered.
    int count();

    int getUniqueId(extentity *entity);
    int getUniqueId(physent *entity);
    void setUniqueId(extentity *entity, int uniqueId);
    void setUniqueId(physent *entity, int uniqueId);

    // Reached from the scripts, each with a registry reference to the script
    // entity's table (held by the calling binding).
    void setupExtent(int ref, int type, float x, float y, float z, int attr1, int attr2, int attr3, int attr4);
    void setupCharacter(int ref);
    void setupNonMekel(int ref);
    void dismantleExtent(int ref);
    void dismantleCharacter(int ref);

    void manageActions(long millis);

    // Clears the client's own pointers to an entity about to be freed: the
    // own player's entity and the mouse target.
    void releaseclientholds(CLogicEntity *entity);
    // Clears every entity's references to a model about to be freed: the
    // model it shows and those of its attachments.
    void forgetmodel(model *m);

    // An integer field of a script table by reference: a missing field reads
    // 0, no script state -1.
    int tableint(int ref, const char *field);
    // The client number of a character's table (logged as its set-up
    // begins), with its unique id in uid.
    int charactercn(int ref, int &uid);
    // Takes the world entity of an extent out of the world (nothing when it
    // has none), handing it to silence first when that is given.
    void removeextent(int ref, void (*silence)(extentity *e));
}

#endif
