// Stored entities of old map files. Maps of this engine keep their entities
// as logic entities beside the map; the entities of an old file are not
// loaded but printed, one line each, in the form an entity list is written
// in, so that a map's list can be made from them by hand.
#include "cube.h"
#include "entities.h"
#include "mapfile.h"

// Numbers the lines of every map loaded in one run continuously.
static int entitylinecounter = 3;

// ---------------------------------------------------------------------------
// Old type numbers

// The last map version of each older numbering of the entity types (each
// later version inserted the type named, moving the ones above it up) and
// of each older meaning of their attributes.
enum
{
    LASTV_WITHOUT_TYPE7 = 10,
    LASTV_WITHOUT_TYPE8 = 12,
    LASTV_OLD_TYPE_ORDER = 14,          // also: map models with a height and a texture slot of their own
    LASTV_WITHOUT_TYPE4 = 20,
    LASTV_WITHOUT_TYPE5 = 21,
    LASTV_WITHOUT_TYPE6 = 22,
    LASTV_WITHOUT_NEW_TYPE7 = 23,
    LASTV_TURNED_YAW = 30               // map models and player starts faced the other way
};

static void renumberentity(entity &e, int version)
{
    int type = e.type;
    bool skipmodern = false;
    if(version <= LASTV_WITHOUT_TYPE7 && type > 6) type++;
    if(version <= LASTV_WITHOUT_TYPE8 && type > 7) type++;
    if(version <= LASTV_OLD_TYPE_ORDER && type >= 2 && type <= 16)
    {
        if(type == 16)
        {
            type = 2;
            skipmodern = true;
        }
        else type++;
    }
    if(!skipmodern)
    {
        if(version <= LASTV_WITHOUT_TYPE4 && type > 3) type++;
        if(version <= LASTV_WITHOUT_TYPE5 && type > 4) type++;
        if(version <= LASTV_WITHOUT_TYPE6 && type > 5) type++;
        if(version <= LASTV_WITHOUT_NEW_TYPE7 && type > 6) type++;
    }
    e.type = uchar(type);
    if(version <= LASTV_TURNED_YAW && (e.type == ET_MAPMODEL || e.type == ET_PLAYERSTART)) e.attr1 = short((e.attr1 + 180) % 360);
}

// ---------------------------------------------------------------------------
// Entity lines

struct entityline
{
    char buf[2048];
    int len;
    bool first;

    entityline(const char *classname) : len(0), first(true)
    {
        append("[%d, \"%s\", {", entitylinecounter, classname);
    }

    void append(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, fmt);
        int room = int(sizeof(buf)) - len;
        int n = vsnprintf(&buf[len], room, fmt, args);
        va_end(args);
        len += clamp(n, 0, room - 1);
    }

    void field(const char *name, const char *value)
    {
        append("%s\"%s\":\"%s\"", first ? "" : ", ", name, value);
        first = false;
    }

    void field(const char *name, int value)
    {
        defformatstring(text)("%d", value);
        field(name, text);
    }

    void vecfield(const char *name, float x, float y, float z)
    {
        defformatstring(text)("[%f|%f|%f]", x, y, z);
        field(name, text);
    }

    void print()
    {
        append("}],");
        // Class and model names come from the map.
        writelogtext(stdout, buf, size_t(len));
        fputs("\r\n", stdout);
        entitylinecounter++;
    }
};

static void attrs(entityline &l, const entity &e)
{
    l.field("attr1", e.attr1);
    l.field("attr2", e.attr2);
    l.field("attr3", e.attr3);
    l.field("attr4", e.attr4);
}

static void position(entityline &l, const entity &e)
{
    l.vecfield("position", e.o.x, e.o.y, e.o.z);
}

static void tail(entityline &l, const char *tags)
{
    l.field("attachments", "[]");
    l.field("tags", tags);
    l.field("persistent", "true");
}

// The common layout; sound entities also name their sound.
static void printplain(const entity &e, const char *classname, const char *model, const char *tags, const char *sound = nullptr)
{
    entityline l(classname);
    attrs(l, e);
    position(l, e);
    l.field("animation", "130");
    l.field("model_name", model);
    if(sound) l.field("sound_name", sound);
    tail(l, tags);
    l.print();
}

static void printteleporter(const entity &e)
{
    entityline l("teleporter");
    l.field("target", "[0|0|0]");
    l.field("targetyaw", "0");
    l.field("teledest", e.attr1);
    l.field("attr1", "0");
    l.field("collision_radius_width", "5");
    l.field("collision_radius_height", "5");
    position(l, e);
    l.field("attr2", e.attr2);
    l.field("attr3", e.attr3);
    l.field("attr4", e.attr4);
    l.field("animation", "130");
    l.field("model_name", e.attr2 < 0 ? "areatrigger" : "@REPLACE_MODEL_PATH@");
    l.field("sound_name", "0ad/alarmcreatemiltaryfoot_1.ogg");
    tail(l, "[]");
    l.print();
}

static void printteledest(const entity &e)
{
    entityline l("world_marker");
    l.field("attr1", e.attr1);
    l.field("attr2", "0");
    l.field("attr3", e.attr3);
    l.field("attr4", e.attr4);
    position(l, e);
    l.field("animation", "130");
    l.field("model_name", "");
    defformatstring(tags)("[teledest_%i]", e.attr2);
    tail(l, tags);
    l.print();
}

static void printjumppad(const entity &e)
{
    entityline l("jumppad");
    l.vecfield("jumpvel", (signed char)(e.attr3 & 0xFF) * 10.0f, (signed char)(e.attr2 & 0xFF) * 10.0f, e.attr1 * 12.5f);
    l.field("padmodel", "");
    l.field("padrotate", "false");
    l.field("padpitch", "0");
    l.field("attr1", "0");
    l.field("collision_radius_width", "5");
    l.field("collision_radius_height", "1");
    position(l, e);
    l.field("attr2", "-1");
    l.field("attr3", "0");
    l.field("attr4", "0");
    l.field("animation", "130");
    l.field("model_name", "areatrigger");
    tail(l, "[]");
    l.print();
}

static void printentity(const entity &e)
{
    switch(e.type)
    {
        case ET_LIGHT: printplain(e, "light", "", "[]"); break;
        case ET_MAPMODEL: printplain(e, "mapmodel", "@REPLACE_MODEL_PATH@", "[]"); break;
        case ET_PLAYERSTART: printplain(e, "world_marker", "", "[start_@REPLACE_TEAM@]"); break;
        case ET_ENVMAP: printplain(e, "envmap", "", "[]"); break;
        case ET_PARTICLES: printplain(e, "particle_effect", "", "[]"); break;
        case ET_SOUND: printplain(e, "ambient_sound", "", "[]", "@REPLACE_SOUND_PATH@"); break;
        case ET_SPOTLIGHT: printplain(e, "spotlight", "", "[]"); break;
        case 12: printteleporter(e); break;
        case 13: printteledest(e); break;
        case 16: printjumppad(e); break;
    }
}

// ---------------------------------------------------------------------------
// Reading the records

static bool outsideworld(const entity &e)
{
    loopk(3) if(!(e.o[k] >= 0 && e.o[k] < worldsize)) return true;
    return false;
}

static void checkentity(entity &e, int index, int version)
{
    if(outsideworld(e) && e.type != ET_LIGHT && e.type != ET_SPOTLIGHT)
        conoutf(CON_WARN, "warning: ent outside of world: enttype[%s] index %d (%f, %f, %f)",
                entities::getname(e.type), index, e.o.x, e.o.y, e.o.z);
    if(version <= LASTV_OLD_TYPE_ORDER && e.type == ET_MAPMODEL)
    {
        if(e.attr4) conoutf(CON_WARN, "warning: mapmodel ent (index %d) uses texture slot %d", index, e.attr4);
        e.o.z += e.attr3;
        e.attr3 = e.attr4 = 0;
    }
}

bool loadmapentities(stream *f, int version, int numents, int extrasize)
{
    int toread = min(numents, int(MAXENTS));
    loopi(toread)
    {
        entity e;
        if(f->read(&e, sizeof(e)) != (int)sizeof(e) || !skipbytes(f, extrasize)) return false;
        renumberentity(e, version);
        checkentity(e, i, version);
        printentity(e);
    }
    if(numents <= MAXENTS) return true;
    conoutf(CON_WARN, "warning: map has %d entities", numents);
    return skipbytes(f, (long long)(numents - MAXENTS) * (long long)(sizeof(entity) + extrasize));
}
