// One logic entity as the engine sees it: kind and id, position and size,
// model and attachments, animation and map sound. Characters and extents
// have all of these; a script-only entity has none, and the operations do
// nothing or answer neutrally for it.
#include "cube.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "model.h"
#include "models.h"
#include "movement.h"
#include "scriptcall.h"
#include "world.h"

// The radius a character and a plain extent answer with, whatever their size.
static const float CHARACTER_RADIUS = 10, EXTENT_RADIUS = 8;
// How long after its last draw the tag positions of an entity are current.
static const int ATTACHMENT_FRESHNESS = 499;

CLogicEntity::CLogicEntity()
    : dynamicEntity(nullptr), staticEntity(nullptr), nonMekel(false), uniqueId(-8), luaRef(-1),
      collisionRadiusWidth(-1), collisionRadiusHeight(-1), theModel(nullptr), animation(0), startTime(0),
      canMove(false), sndname(nullptr), lastActualRenderMillis(0)
{
}

CLogicEntity::CLogicEntity(physent *body) : CLogicEntity() { dynamicEntity = body; }
CLogicEntity::CLogicEntity(extentity *ent) : CLogicEntity() { staticEntity = ent; }

CLogicEntity::CLogicEntity(int nonmekeluid) : CLogicEntity()
{
    nonMekel = true;
    uniqueId = nonmekeluid;
}

CLogicEntity::~CLogicEntity()
{
    clearattachments();
    DELETEA(sndname);
}

int CLogicEntity::getType() const
{
    if(dynamicEntity) return LE_DYNAMIC;
    if(staticEntity) return LE_STATIC;
    if(nonMekel) return LE_NONMEKEL;
    return LE_NONE;
}

int CLogicEntity::getUniqueId() const
{
    switch(getType())
    {
        case LE_DYNAMIC: return LogicSystem::getUniqueId(dynamicEntity);
        case LE_STATIC: return staticEntity->uniqueId;
        case LE_NONMEKEL: return uniqueId;
        default:
            logger::log(logger::ERROR, "getting the unique ID of a NONE logic entity!\r\n");
            return -1;
    }
}

// ----------------------------------------------------------------------------
// Position and size

bool CLogicEntity::ismapmodel() const { return staticEntity && staticEntity->type == ET_MAPMODEL; }

void CLogicEntity::scriptcollisionradii(float &width, float &height)
{
    width = height = 0;
    if(!lua::engine.hashandle()) return;
    scripttable table(luaRef);
    width = float(table.field<double>("collision_radius_width"));
    height = float(table.field<double>("collision_radius_height"));
}

// The collision box of a map-model extent, turned by its yaw; false when it
// shows no model.
bool CLogicEntity::mapmodelbox(vec &center, vec &radius)
{
    model *m = getModel();
    if(!m) return false;
    m->collisionbox(0, center, radius, this);
    rotatebb(center, radius, staticEntity->attr1);
    return true;
}

// A script-only entity has no place in the world: asking for one is a fault
// of the caller, answered with the origin.
static vec noplace(const char *what)
{
    logger::log(logger::ERROR, "%s of a logic entity without an engine side\r\n", what);
    return vec(0, 0, 0);
}

vec CLogicEntity::getOrigin()
{
    if(dynamicEntity) return dynamicEntity->o;
    if(!staticEntity) return noplace("getOrigin");
    if(!ismapmodel()) return staticEntity->o;
    vec center, radius;
    if(!mapmodelbox(center, radius))
    {
        logger::log(logger::WARNING, "Invalid mapmodel model\r\n");
        return staticEntity->o;
    }
    return vec(staticEntity->o).add(center);
}

float CLogicEntity::getRadius()
{
    if(dynamicEntity) return CHARACTER_RADIUS;
    if(!staticEntity) { noplace("getRadius"); return 0; }
    if(!ismapmodel()) return EXTENT_RADIUS;
    vec center, radius;
    if(!mapmodelbox(center, radius))
    {
        logger::log(logger::WARNING, "Invalid mapmodel model, cannot find radius\r\n");
        return EXTENT_RADIUS;
    }
    return radius.x + radius.y;
}

void CLogicEntity::setOrigin(const vec &v)
{
    defformatstring(command)("entity_store.get(%i).position = {%f,%f,%f}", getUniqueId(), v.x, v.y, v.z);
    int top = lua::engine.gettop();
    lua::engine.exec(command, true, lua::onbehalf::map);
    lua::engine.popto(top);
}

// ----------------------------------------------------------------------------
// Animation and class

void CLogicEntity::setAnimation(int a)
{
    logger::log(logger::DEBUG, "setAnimation: %d\r\n", a);
    if(!hasbody()) return;
    logger::log(logger::DEBUG, "(2) setAnimation: %d\r\n", a);
    animation = a;
    startTime = lastmillis;
}

// The text lives in a buffer of this module until the next call: callers
// read it at once.
const char *CLogicEntity::getClass()
{
    static string name;
    scriptcall call(nullptr, "tostring");
    call.argref(luaRef).run(1);
    const char *text = call.resulttext();
    copystring(name, text ? text : "unknown");
    return name;
}

// ----------------------------------------------------------------------------
// Model

model *CLogicEntity::getModel()
{
    if(!hasbody()) return nullptr;
    if(ismapmodel() && staticEntity->attr2 >= 0)
    {
        model *m = loadmodel(nullptr, staticEntity->attr2);
        if(m) return theModel = m;
    }
    return theModel;
}

void CLogicEntity::setModel(const char *name)
{
    if(!hasbody()) return;
    if(staticEntity) removeentity(staticEntity);
    if(name && name[0]) theModel = loadmodel(name);
    logger::log(logger::DEBUG, "CLE:setModel: %s (%lu)\r\n", name ? name : "", (unsigned long)theModel);
    if(staticEntity) addentity(staticEntity);
}

// ----------------------------------------------------------------------------
// Attachments

void CLogicEntity::clearattachments()
{
    for(modelattach *a = attachments; a->tag; a++)
    {
        delete[] (char *)a->tag;
        delete[] (char *)a->name;
        a->tag = a->name = nullptr;
    }
}

// Splits the next piece of text off at any of the separators; empty pieces
// are skipped. False when nothing is left.
static bool nextpiece(const char *&text, const char *separators, const char *&start, int &len)
{
    text += strspn(text, separators);
    if(!*text) return false;
    start = text;
    len = int(strcspn(text, separators));
    text += len;
    return true;
}

static char *copypiece(const char *start, int len) { return newstring(start, size_t(len)); }

static int countentries(const char *text)
{
    int num = 0;
    const char *start;
    int len;
    while(nextpiece(text, "|", start, len)) num++;
    return num;
}

void CLogicEntity::setAttachments(const char *text)
{
    if(!text) text = "";
    logger::log(logger::DEBUG, "CLogicEntity::setAttachments: %s\r\n", text);
    if(!hasbody()) return;
    clearattachments();
    int num = countentries(text);
    if(num > MAX_ATTACHMENTS)
        logger::log(logger::WARNING, "setAttachments: %d attachments given, only the first %d are used\r\n", num, int(MAX_ATTACHMENTS));
    const char *entry;
    int entrylen, i = 0;
    while(i < MAX_ATTACHMENTS && nextpiece(text, "|", entry, entrylen))
    {
        string piece;
        // Cut to fit, an entry would lose its name: it is refused whole.
        if(size_t(entrylen) >= sizeof(piece))
        {
            logger::log(logger::WARNING, "setAttachments: an entry of %d characters is longer than %d, refused\r\n", entrylen,
                        int(sizeof(piece)) - 1);
            continue;
        }
        copystring(piece, entry, size_t(entrylen) + 1);
        const char *cursor = piece, *tag, *name;
        int taglen, namelen;
        if(!nextpiece(cursor, ",", tag, taglen)) continue;
        bool hasname = nextpiece(cursor, ",", name, namelen);
        modelattach &a = attachments[i];
        a.pos = nullptr;
        if(*tag == '*')
        {
            attachmentPositions[i] = vec(0, 0, 0);
            a.pos = &attachmentPositions[i];
            tag++;
            taglen--;
        }
        a.tag = copypiece(tag, taglen);
        a.name = hasname ? copypiece(name, namelen) : newstring("");
        a.basetime = 0;
        logger::log(logger::DEBUG, "Adding attachment: %s - %s\r\n", a.name, a.tag);
        i++;
    }
    attachments[i].tag = attachments[i].name = nullptr;
}

vec CLogicEntity::getAttachmentPosition(const char *tag)
{
    if(abs(lastmillis - lastActualRenderMillis) <= ATTACHMENT_FRESHNESS && tag)
    {
        for(int i = 0; attachments[i].tag; i++)
            if(!strcmp(attachments[i].tag, tag)) return attachmentPositions[i];
    }
    return getOrigin();
}

// ----------------------------------------------------------------------------
// Map sound

// The script's text may be collected at any time: the entity keeps its own.
void CLogicEntity::keepsoundname(const char *name)
{
    if(name == sndname) return;
    DELETEA(sndname);
    if(name) sndname = newstring(name);
}

const char *CLogicEntity::getSound() const { return hasbody() ? sndname : nullptr; }

// ----------------------------------------------------------------------------
// What the client shell and the world code read of logic entities

int logicentitytype(CLogicEntity *entity) { return entity ? entity->getType() : LE_NONE; }
int logicentityuid(CLogicEntity *entity) { return entity && entity->getType() != LE_NONE ? entity->getUniqueId() : -1; }
int logicentityref(CLogicEntity *entity) { return entity ? entity->luaRef : -1; }

const char *mapsoundname(extentity &e)
{
    CLogicEntity *entity = LogicSystem::getLogicEntity(e);
    return entity ? entity->getSound() : nullptr;
}

bool mapmodelbox(const extentity &e, bool selection, vec &center, vec &radius)
{
    CLogicEntity *entity = LogicSystem::getLogicEntity(e);
    model *m = entity ? entity->getModel() : nullptr;
    if(!m) return false;
    if(selection) m->collisionbox(0, center, radius, entity);
    else m->boundbox(0, center, radius, entity);
    return true;
}
