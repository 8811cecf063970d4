// The entity selection and the entity edits of the editor. Every change of
// a world entity goes through one step that unlinks it from the octree,
// changes it and links it again, so that octree lists and attachments stay
// right; undo records keep the plain entity part.
#include "cube.h"
#include "editor.h"
#include "entedit.h"
#include "entities.h"
#include "iengine.h"
#include "localplayer.h"
#include "logicentity.h"
#include "gamehooks.h"
#include "octa.h"
#include "octaedit.h"
#include "physics.h"
#include "movement.h"
#include "renderer.h"
#include "world.h"
#ifdef CLIENT
#include "startup.h"
#endif

// Keeps the selected entities as indices into entities::storage and applies edits to them. An
// operation passes a change function and its argument to entgroupmodify or entimplicit, which take
// the undo step first; groupmodify then runs entmodify on each selected entity. undonext decides
// whether the next edit opens a new undo step, and selecting or deselecting sets it. Deletion
// differs: it only sends requests for the logic entities to be removed.
vector<int> entgroup;
// efocus is the entity being worked on, enthover the one under the cursor, oldhover the one
// hovered at the last undo step. entlooplevel is above 0 while groupmodify walks the selection.
int efocus = -1, enthover = -1, entorient = -1, oldhover = -1, entlooplevel = 0;
// initentdragging marks the first step of a drag, which fixes the grab point and takes the undo
// step.
bool undonext = true, initentdragging = true;

static bool validentid(int id) { return entities::storage.inrange(id); }

// Switching entity editing off also drops the selection and the hover.
VARF(entediting, 0, 0, 1,
    if(entediting) return;
    entcancel();
    efocus = enthover = -1;
);
VAR(entselsnap, 0, 0, 1);
VAR(entitysurf, 0, 0, 1);
// Mode 1 toggles the hovered entity and starts no move if that deselected it; mode 2 adds it if
// needed and never deselects. Without a hovered entity the value falls back to 0.
VARF(entmoving, 0, 0, 2,
    if(enthover < 0 || noentedit()) entmoving = 0;
    else if(entmoving == 1) entmoving = enttoggle(enthover) ? 1 : 0;
    else if(entmoving == 2 && entgroup.find(enthover) < 0) entadd(enthover);
    if(entmoving > 0) initentdragging = true;
);
VAR(entautoviewdist, 0, 25, 100);
// Where dropentity puts an entity: 0 leaves it, 1 drops it to the floor unless it is a light, 2
// sets it against the selected face, 3 does that and then drops it to the floor.
VAR(entdrop, 0, 2, 3);

// True means the edit is refused. Only the lack of edit mode is reported; with entediting off the
// refusal is silent.
bool noentedit()
{
    if(!editmode)
    {
        conoutf(CON_ERROR, "operation only allowed in edit mode");
        return true;
    }
    return !entediting;
}

bool haveselent() { return entgroup.length() > 0; }

void entcancel() { entgroup.shrink(0); }

// Does not look for duplicates; callers that need an entity in the group once check first.
void entadd(int id)
{
    undonext = true;
    entgroup.add(id);
}

bool enttoggle(int id)
{
    undonext = true;
    int i = entgroup.find(id);
    if(i < 0)
    {
        entadd(id);
        return true;
    }
    entgroup.remove(i);
    return false;
}

bool hoveringonent(int ent, int orient)
{
    if(noentedit()) return false;
    entorient = orient;
    efocus = enthover = ent;
    if(ent >= 0) return true;
    // With nothing hovered, the focus falls back to the entity selected last.
    efocus = entgroup.empty() ? -1 : entgroup.last();
    enthover = -1;
    return false;
}

// ---------------------------------------------------------------------------
// Undo

undoblock *newundoent()
{
    int numents = entgroup.length();
    if(numents <= 0) return nullptr;
    // One allocation holds the header and, right behind it, the records that ents() points to.
    undoblock *u = (undoblock *)new uchar[sizeof(undoblock) + numents * sizeof(undoent)];
    u->init(numents);
    undoent *e = u->ents();
    loopv(entgroup)
    {
        int id = entgroup[i];
        e->i = id;
        // Only the plain entity part is kept; an index out of range gets a zeroed record.
        if(validentid(id)) e->e = *entities::storage[id];
        else memset(&e->e, 0, sizeof(e->e));
        e++;
    }
    return u;
}

void makeundoent()
{
    // Further edits of an unchanged selection join the step already taken, until undonext is set
    // again.
    if(!undonext) return;
    undonext = false;
    oldhover = enthover;
    undoblock *u = newundoent();
    if(u) addundo(u);
}

// Records the present state of the entities in u, for the opposite list, so it must run before
// pasteundoents overwrites them. The selection becomes those entities, less the ones u holds as
// empty.
undoblock *copyundoents(undoblock *u)
{
    entcancel();
    undoent *e = u->ents();
    loopi(u->numents) entadd(e[i].i);
    undoblock *c = newundoent();
    loopi(u->numents) if(e[i].e.type == ET_EMPTY)
    {
        // Walked backwards, because a removal shifts the entries behind it.
        for(int j = entgroup.length() - 1; j >= 0; j--) if(entgroup[j] == e[i].i) entgroup.remove(j);
    }
    return c;
}

static void setentity(extentity &e, const void *arg)
{
    (entity &)e = *(const entity *)arg;
}

void pasteundoents(undoblock *u)
{
    undoent *e = u->ents();
    loopi(u->numents) entmodify(e[i].i, setentity, &e[i].e);
}

// ---------------------------------------------------------------------------
// The edit step

void entmodify(int id, entchange change, const void *arg)
{
    // The focus moves even when the index turns out invalid; groupmodify restores it after its
    // walk.
    efocus = id;
    if(id < 0 || !validentid(id)) return;
    extentity &e = *entities::storage[id];
    int oldtype = e.type;
    // Unlinking comes before the change, while position and type still match the octree's entry.
    // An entity that ends up empty is detached and stays unlinked.
    removeentity(id);
    change(e, arg);
    if(e.type != oldtype) detachentity(e);
    if(e.type == ET_EMPTY) return;
    addentity(id);
    if(e.type != oldtype) attachentity(e);
}

static void groupmodify(entchange change, const void *arg)
{
    // A call made from inside the walk edits only the focused entity, which keeps the selection
    // from being walked again for each member.
    if(entlooplevel > 0)
    {
        entmodify(efocus, change, arg);
        return;
    }
    entlooplevel++;
    int focus = efocus;
    loopv(entgroup) entmodify(entgroup[i], change, arg);
    efocus = focus;
    entlooplevel--;
}

void entgroupmodify(entchange change, const void *arg, bool undoable)
{
    if(undoable) makeundoent();
    groupmodify(change, arg);
}

// With nothing selected the hovered entity is edited as if selected;
// repeated edits of one hovered entity share an undo step.
static void entimplicit(entchange change, const void *arg)
{
    if(entgroup.empty() && enthover >= 0)
    {
        entadd(enthover);
        // Overrides the flag entadd has just set. Pushing hovered entity 7 three times takes one
        // undo step: oldhover is 7 from the second push on.
        undonext = enthover != oldhover;
        entgroupmodify(change, arg, true);
        entgroup.drop();
    }
    else entgroupmodify(change, arg, true);
}

// ---------------------------------------------------------------------------
// Operations

// Reflection of a coordinate of axis dd across the selection's middle
// plane along that axis.
static float selmid(int dd) { return float(sel.s[dd] * sel.grid / 2 + sel.o[dd]); }

struct mirrorarg
{
    int axis;
    float mid;
};

static void mirrorent(extentity &e, const void *arg)
{
    const mirrorarg &m = *(const mirrorarg *)arg;
    // With the middle at 16, a coordinate of 10 becomes 10 + 12 = 22.
    e.o[m.axis] -= (e.o[m.axis] - m.mid) * 2;
}

void entflip()
{
    if(noentedit()) return;
    mirrorarg m = { dimension(sel.orient), selmid(dimension(sel.orient)) };
    entgroupmodify(mirrorent, &m, true);
}

// A quarter turn is a mirroring followed by a swap of the two axes of the face, relative to the
// selection's corner. In a 16 by 16 selection, the offset (2, 4) mirrored along the first axis is
// (14, 4), and swapped (4, 14).
static void turnent(extentity &e, const void *arg)
{
    mirrorent(e, arg);
    int d = dimension(sel.orient);
    vec s(sel.o.x, sel.o.y, sel.o.z);
    e.o.sub(s);
    swap(e.o[R[d]], e.o[C[d]]);
    e.o.add(s);
}

void entrotate(int cw)
{
    if(noentedit()) return;
    int d = dimension(sel.orient);
    // Mirroring the other axis first turns the other way. The choice also depends on which side
    // the face is on, as a turn looks reversed from the opposite side.
    int dd = (cw < 0) == bool(dimcoord(sel.orient)) ? R[d] : C[d];
    mirrorarg m = { dd, selmid(dd) };
    entgroupmodify(turnent, &m, true);
}

static void moveent(extentity &e, const void *arg)
{
    e.o.add(*(const vec *)arg);
}

// The face of an entity box the cursor points at, when it points at one.
static bool entfaceknown() { return entorient >= 0 && entorient <= 5; }

void entdrag(const vec &ray)
{
    if(noentedit() || !haveselent() || !entfaceknown()) return;
    // Kept between calls, since a drag runs over many of them and the grab point is set only on
    // the first.
    static vec handle(0.0f), v(0.0f);
    int d = dimension(entorient), dc = dimcoord(entorient);
    // The entity selected last leads the drag; the others move by the same offset and keep their
    // distances.
    efocus = entgroup.last();
    float r = 0, c = 0;
    if(efocus >= 0 && validentid(efocus))
    {
        extentity &e = *entities::storage[efocus];
        vec eo, es;
        entselectionbox(e, eo, es);
        editmoveplane(e.o, ray, d, eo[d] + (dc ? es[d] : 0), handle, v, initentdragging);
        ivec g(int(v.x), int(v.y), int(v.z));
        // Rounds to the nearest grid line, which needs a power of two: at grid 16, 39 gives 32 and
        // 40 gives 48.
        loopi(3) g[i] = (g[i] + sel.grid / 2) & ~(sel.grid - 1);
        g[d] = int(v[d]) & ~(sel.grid - 1);
        // The offset is measured from where the entity is now, so each call adds only what is
        // still missing.
        r = (entselsnap ? g[R[d]] : v[R[d]]) - e.o[R[d]];
        c = (entselsnap ? g[C[d]] : v[C[d]]) - e.o[C[d]];
    }
    if(initentdragging) makeundoent();
    vec move(0.0f);
    move[R[d]] = r;
    move[C[d]] = c;
    groupmodify(moveent, &move);
    initentdragging = false;
}

void entpush(int dir)
{
    if(noentedit() || !entfaceknown()) return;
    int d = dimension(entorient);
    // A positive dir pushes against the face from outside: at grid 8 that is -8 on the face at the
    // high side and +8 on the low one.
    int s = dimcoord(entorient) ? -dir : dir;
    vec move(0.0f);
    move[d] = float(s * sel.grid);
    // During a move the drag has its own undo step, so the push takes none.
    if(entmoving) groupmodify(moveent, &move);
    else entimplicit(moveent, &move);
#ifdef CLIENT
    if(entitysurf == 1 && player)
    {
        player->o[d] += float(s * sel.grid);
        player->resetinterp();
    }
#endif
}

void entautoview(int dir)
{
    int n = entgroup.length();
    if(!n) return;
#ifdef CLIENT
    static int s = 0;
    if(!player) return;
    // The player is put entautoviewdist away from the entity, on the same side as it now is from
    // worldpos.
    vec v(player->o);
    v.sub(worldpos);
    v.normalize();
    v.mul(float(entautoviewdist));
    // Steps wrap both ways: with 4 selected and s at 0, dir -1 gives t = -1, a remainder of 1, and
    // so index 3. The remainder also brings s back in range when the selection has shrunk.
    int t = s + dir;
    s = abs(t) % n;
    if(t < 0 && s > 0) s = n - s;
    efocus = entgroup[s];
    if(validentid(efocus))
    {
        player->o = entities::storage[efocus]->o;
        player->o.add(v);
        player->resetinterp();
    }
#else
    (void)dir;
#endif
}

void delent()
{
    if(noentedit()) return;
    loopv(entgroup)
    {
        efocus = entgroup[i];
        // The record here is left as it is; the removal is asked for by unique id.
        if(validentid(efocus)) MessageSystem::send_RequestLogicEntityRemoval(entities::storage[efocus]->uniqueId);
    }
    entcancel();
}

bool dropentity(entity &e, int drop)
{
    vec radius(4.0f, 4.0f, 4.0f);
    if(drop < 0) drop = entdrop;
    if(e.type == ET_MAPMODEL)
    {
        vec center;
        // The cast requires map model entities to be passed as full extentity objects.
        if(mapmodelbox((extentity &)e, false, center, radius))
        {
            rotatebb(center, radius, e.attr1);
            // The box may lie off its origin, so the offset is added to the reach to keep the
            // whole box clear of a side face.
            radius.x += fabsf(center.x);
            radius.y += fabsf(center.y);
        }
        radius.z = 0.0f;
    }
    switch(drop)
    {
        case 1:
            if(e.type != ET_LIGHT && e.type != ET_SPOTLIGHT) dropenttofloor(&e);
            break;
        case 2:
        case 3:
        {
            int cx = 0, cy = 0;
            // With a single corner selected, the entity goes to that corner of the cell instead of
            // its middle: at grid 16 the offset is 8 + 8 = 16 or 8 - 8 = 0, against 8 otherwise.
            if(sel.cxs == 1 && sel.cys == 1)
            {
                cx = (sel.cx ? 1 : -1) * sel.grid / 2;
                cy = (sel.cy ? 1 : -1) * sel.grid / 2;
            }
            e.o = vec(sel.o.x, sel.o.y, sel.o.z);
            int d = dimension(sel.orient);
            e.o[R[d]] += sel.grid / 2 + cx;
            e.o[C[d]] += sel.grid / 2 + cy;
            // On the high side the entity goes one cell past the corner plus its own reach, at
            // grid 16 and radius 4 that is 20; on the low side just the reach below it.
            if(dimcoord(sel.orient)) e.o[D[d]] += sel.grid + radius[D[d]];
            else e.o[D[d]] -= radius[D[d]];
            if(drop == 3) dropenttofloor(&e);
            break;
        }
        default: break;
    }
    return true;
}

static void dropone(extentity &e, const void *arg) { dropentity(e, -1); }

void dropent()
{
    if(noentedit()) return;
    entimplicit(dropone, nullptr);
}

// entmodify attaches only after a change of type, so attaching again needs this explicit call.
static void attachone(extentity &e, const void *arg) { attachentity(e); }

void attachent()
{
    if(noentedit()) return;
    entimplicit(attachone, nullptr);
}

struct setarg
{
    int type;
    int attrs[5];
};

static void setone(extentity &e, const void *arg)
{
    const setarg &s = *(const setarg *)arg;
    e.type = uchar(s.type);
    e.attr1 = short(s.attrs[0]);
    e.attr2 = short(s.attrs[1]);
    e.attr3 = short(s.attrs[2]);
    e.attr4 = short(s.attrs[3]);
    e.attr5 = short(s.attrs[4]);
}

void entset(const char *what, int a1, int a2, int a3, int a4, int a5)
{
    if(noentedit()) return;
    string name;
    // findtype takes writable text, hence the local copy; a null name becomes an empty one.
    copystring(name, what ? what : "");
    setarg s = { findtype(name), { a1, a2, a3, a4, a5 } };
    entimplicit(setone, &s);
}

void nearestent()
{
    if(noentedit() || entities::storage.empty()) return;
#ifdef CLIENT
    if(!player) return;
    int closest = -1;
    float closedist = 1e16f;
    loopv(entities::storage)
    {
        extentity &e = *entities::storage[i];
        // Empty slots keep their place in storage, so they have to be passed over here.
        if(e.type == ET_EMPTY) continue;
        float dist = e.o.dist(player->o);
        if(dist < closedist)
        {
            closest = i;
            closedist = dist;
        }
    }
    if(closest >= 0) entadd(closest);
#endif
}

vec getselpos()
{
    // The first selected entity wins, then the hovered one, then the corner of the cube selection.
    if(haveselent() && validentid(entgroup[0])) return entities::storage[entgroup[0]]->o;
    if(validentid(enthover)) return entities::storage[enthover]->o;
    return vec(sel.o.x, sel.o.y, sel.o.z);
}
