// The variant slot table: finding or creating the variant an edit asks
// for, merging relative edits, propagating a slot's base properties to its
// variants, and the compaction that drops unused variants and renumbers
// the rest together with every index stored in the world.
#include "vslot.h"
#include "cube.h"
#include "editor.h"
#include "octa.h"
#include "renderdata.h"

// Holds the slots and their variants in two tables that the world's faces index by number. A
// slot's variants form a linked list whose head is the base, with no bits set in changed; the
// others record in that mask which properties they hold for themselves. An edit searches the list
// for a match and appends a new variant only when there is none. Compaction uses each variant's
// index field as a mark, -1 meaning unused, and then as the new number, so that field equals the
// table position only outside a compaction.
vector<Slot *> slots;
vector<VSlot *> vslots;
MSlot materialslots[MATF_VOLUMESLOTS];
Slot dummyslot;
VSlot dummyvslot(&dummyslot);
VARP(autocompactvslots, 0, 256, MAXVSLOTS);

static int clonedvslots = 0;

static struct dummylink { dummylink() { dummyslot.variants = &dummyvslot; } } dummylinker;

// Only the first variant made for a slot links itself, as the head of the list. Later ones have to
// be appended by their creator, as clonevslot does.
VSlot::VSlot(Slot *slot, int index) : slot(slot), next(nullptr), index(index), changed(0), skipped(0)
{
    reset();
    if(slot && !slot->variants) slot->variants = this;
}

void VSlot::reset()
{
    params.shrink(0);
    linked = false;
    scale = 1;
    rotation = xoffset = yoffset = 0;
    scrollS = scrollT = 0;
    layer = 0;
    alphafront = 0.5f;
    alphaback = 0;
    colorscale = glowcolor = vec(1, 1, 1);
    pulseglowcolor = vec(0, 0, 0);
    pulseglowspeed = 0;
    envscale = vec(0, 0, 0);
}

Slot::Slot(int index)
    : index(index), shader(nullptr), variants(nullptr), loaded(false), texmask(0), autograss(nullptr),
      grasstex(nullptr), thumbnail(nullptr), layermaskname(nullptr), layermaskmode(0), layermaskscale(1),
      layermask(nullptr), ffenv(false)
{}

Slot::~Slot()
{
    DELETEA(autograss);
    DELETEA(layermaskname);
    if(layermask) freeslotimages(*this);
}

// The index and the variants list are kept, so variants that point at this slot stay linked while
// it is defined anew.
void Slot::reset()
{
    sts.shrink(0);
    shader = nullptr;
    params.shrink(0);
    loaded = false;
    texmask = 0;
    DELETEA(autograss);
    grasstex = thumbnail = nullptr;
    DELETEA(layermaskname);
    layermaskmode = 0;
    layermaskscale = 1;
    if(layermask) freeslotimages(*this);
    ffenv = false;
}

void clearslots()
{
    slots.deletecontents();
    vslots.deletecontents();
    loopi(MATF_VOLUMESLOTS) materialslots[i].reset();
    clonedvslots = 0;
}

// Returns one shared copy per distinct name, which is never freed. Equal names thus give equal
// pointers, and sameparams and mergeparams rely on that when they compare names with ==. The copy
// serves as key and value, so the set does not depend on the caller's string.
const char *getshaderparamname(const char *name)
{
    static hashset<const char *> *names = nullptr;
    if(!names) names = new hashset<const char *>(256);
    const char **interned = names->access(name);
    if(interned) return *interned;
    char *copy = newstring(name);
    names->access(copy, copy);
    return copy;
}

VSlot &lookupvslot(int index, bool load)
{
    // A bad index, or a variant without a slot, falls back to the base of slot 1, and to the dummy
    // variant when there is no such slot, so the caller gets a usable reference in every case.
    VSlot *s = vslots.inrange(index) && vslots[index]->slot ? vslots[index]
             : slots.length() > 1 && slots[1]->variants ? slots[1]->variants : &dummyvslot;
    if(load && !s->linked)
    {
        // The slot loads once for all its variants, while linking is remembered per variant. The
        // load comes first so that the shader link finds the slot loaded.
        if(s->slot && !s->slot->loaded) loadslot(*s->slot, false);
        linkvslotshader(*s);
        s->linked = true;
    }
    return *s;
}

// ---------------------------------------------------------------------------
// Comparing, finding and propagating

static bool sameparams(const vector<ShaderParam> &a, const vector<ShaderParam> &b)
{
    // The order counts: the same parameters in a different order compare as different. Values are
    // compared byte by byte.
    if(a.length() != b.length()) return false;
    loopv(a) if(a[i].name != b[i].name || memcmp(a[i].val, b[i].val, sizeof(a[i].val))) return false;
    return true;
}

// Looks only at the properties whose bit is set in diff; with diff 0 any two variants match.
bool comparevslot(const VSlot &dst, const VSlot &src, int diff)
{
    if(diff & (1 << VSLOT_SHPARAM) && !sameparams(dst.params, src.params)) return false;
    if(diff & (1 << VSLOT_SCALE) && dst.scale != src.scale) return false;
    if(diff & (1 << VSLOT_ROTATION) && dst.rotation != src.rotation) return false;
    if(diff & (1 << VSLOT_OFFSET) && (dst.xoffset != src.xoffset || dst.yoffset != src.yoffset)) return false;
    if(diff & (1 << VSLOT_SCROLL) && (dst.scrollS != src.scrollS || dst.scrollT != src.scrollT)) return false;
    if(diff & (1 << VSLOT_LAYER) && dst.layer != src.layer) return false;
    if(diff & (1 << VSLOT_ALPHA) && (dst.alphafront != src.alphafront || dst.alphaback != src.alphaback)) return false;
    if(diff & (1 << VSLOT_COLOR) && dst.colorscale != src.colorscale) return false;
    return true;
}

VSlot *findvslot(Slot &slot, const VSlot &src, const VSlot &delta)
{
    // Where src has its own scale and delta sets rotation, a match needs the scale of src and the
    // rotation of delta, and a mask of exactly those two bits. The base, with mask 0, may match as
    // well, so an edit that returns to the base values reuses it.
    int want = src.changed | delta.changed;
    for(VSlot *dst = slot.variants; dst; dst = dst->next)
        if((!dst->changed || dst->changed == want) && comparevslot(*dst, src, src.changed & ~delta.changed) &&
           comparevslot(*dst, delta, delta.changed))
            return dst;
    return nullptr;
}

// Offsets wrap into the first layer's texture; a texture without a size
// (a stub) leaves them as they are, only never negative.
void clampvslotoffset(VSlot &dst, Slot *slot)
{
    if(!slot) slot = dst.slot;
    int xs = 0, ys = 0;
    if(slot && slot->sts.length())
    {
        if(!slot->loaded) loadslot(*slot, false);
        firstlayersize(*slot, xs, ys);
        // A quarter turn exchanges the axes. For a 256 x 128 texture with rotation 1, x wraps at
        // 128, so an xoffset of -10 becomes 118: the remainder keeps the sign and is lifted by one
        // width.
        if(dst.rotation == 1 || dst.rotation == 3) swap(xs, ys);
    }
    if(xs <= 0 || ys <= 0)
    {
        dst.xoffset = max(dst.xoffset, 0);
        dst.yoffset = max(dst.yoffset, 0);
        return;
    }
    dst.xoffset %= xs;
    if(dst.xoffset < 0) dst.xoffset += xs;
    dst.yoffset %= ys;
    if(dst.yoffset < 0) dst.yoffset += ys;
}

// Parameters are appended, not replaced, so dst should hold none of its own when that bit is set.
// With edit, offsets are wrapped again; rotation is copied before the offset because the wrap
// depends on it.
void propagatevslot(VSlot &dst, const VSlot &src, int diff, bool edit)
{
    if(diff & (1 << VSLOT_SHPARAM)) loopv(src.params) dst.params.add(src.params[i]);
    if(diff & (1 << VSLOT_SCALE)) dst.scale = src.scale;
    if(diff & (1 << VSLOT_ROTATION))
    {
        dst.rotation = src.rotation;
        if(edit && (dst.xoffset || dst.yoffset)) clampvslotoffset(dst);
    }
    if(diff & (1 << VSLOT_OFFSET))
    {
        dst.xoffset = src.xoffset;
        dst.yoffset = src.yoffset;
        if(edit) clampvslotoffset(dst);
    }
    if(diff & (1 << VSLOT_SCROLL))
    {
        dst.scrollS = src.scrollS;
        dst.scrollT = src.scrollT;
    }
    if(diff & (1 << VSLOT_LAYER)) dst.layer = src.layer;
    if(diff & (1 << VSLOT_ALPHA))
    {
        dst.alphafront = src.alphafront;
        dst.alphaback = src.alphaback;
    }
    if(diff & (1 << VSLOT_COLOR)) dst.colorscale = src.colorscale;
}

void propagatevslot(VSlot *root, int changed)
{
    for(VSlot *vs = root->next; vs; vs = vs->next)
    {
        // A variant's own properties win over the base: if scale and rotation changed and the
        // variant has its own scale, only the rotation is passed on.
        int diff = changed & ~vs->changed;
        if(diff) propagatevslot(*vs, *root, diff);
    }
}

static void mergeparams(vector<ShaderParam> &dst, const vector<ShaderParam> &delta)
{
    loopv(delta)
    {
        const ShaderParam &p = delta[i];
        ShaderParam *found = nullptr;
        loopvj(dst) if(dst[j].name == p.name) { found = &dst[j]; break; }
        if(found) memcpy(found->val, p.val, sizeof(p.val));
        else dst.add(p);
    }
}

// Here delta is relative: scale and colour multiply, rotation, offset and scroll add, while layer
// and alpha replace. Scale stays within 1/8 to 8, so 4 times 4 gives 8, and rotation stops at its
// limits instead of wrapping. The slot of src is passed for wrapping because dst.slot is not set
// here.
void mergevslot(VSlot &dst, const VSlot &src, const VSlot &delta)
{
    dst.changed = src.changed | delta.changed;
    propagatevslot(dst, src, (1 << VSLOT_NUM) - 1);
    if(delta.changed & (1 << VSLOT_SHPARAM)) mergeparams(dst.params, delta.params);
    if(delta.changed & (1 << VSLOT_SCALE)) dst.scale = clamp(dst.scale * delta.scale, 1 / 8.0f, 8.0f);
    if(delta.changed & (1 << VSLOT_ROTATION))
    {
        dst.rotation = clamp(dst.rotation + delta.rotation, 0, int(MAXVSLOTROTATION));
        if(dst.xoffset || dst.yoffset) clampvslotoffset(dst, src.slot);
    }
    if(delta.changed & (1 << VSLOT_OFFSET))
    {
        dst.xoffset += delta.xoffset;
        dst.yoffset += delta.yoffset;
        clampvslotoffset(dst, src.slot);
    }
    if(delta.changed & (1 << VSLOT_SCROLL))
    {
        dst.scrollS += delta.scrollS;
        dst.scrollT += delta.scrollT;
    }
    if(delta.changed & (1 << VSLOT_LAYER)) dst.layer = delta.layer;
    if(delta.changed & (1 << VSLOT_ALPHA))
    {
        dst.alphafront = delta.alphafront;
        dst.alphaback = delta.alphaback;
    }
    if(delta.changed & (1 << VSLOT_COLOR)) dst.colorscale.mul(delta.colorscale);
}

// Here delta is absolute, and its parameters replace the whole set of src, since those are not
// copied first. The new index is the table length before the add, which is the position it gets.
static VSlot *clonevslot(const VSlot &src, const VSlot &delta)
{
    VSlot *dst = vslots.add(new VSlot(src.slot, vslots.length()));
    dst->changed = src.changed | delta.changed;
    propagatevslot(*dst, src, ((1 << VSLOT_NUM) - 1) & ~delta.changed);
    propagatevslot(*dst, delta, delta.changed, true);
    VSlot **tail = &src.slot->variants;
    while(*tail) tail = &(*tail)->next;
    *tail = dst;
    return dst;
}

static void compactandrebuild()
{
    // The rebuild must follow, because compaction renumbers the texture indices stored in the
    // cubes.
    compactvslots();
    allchanged();
}

// A variant whose slot was deleted points at the dummy slot, whose chain
// lives outside the table: compaction could not unlink a variant made
// there, so such faces are left unchanged.
VSlot *editvslot(const VSlot &src, const VSlot &delta)
{
    if(!src.slot || src.slot == &dummyslot) return nullptr;
    VSlot *exists = findvslot(*src.slot, src, delta);
    if(exists) return exists;
    if(vslots.length() >= MAXVSLOTS)
    {
        compactandrebuild();
        if(vslots.length() >= MAXVSLOTS) return nullptr;
    }
    // Zero turns this off. At 256, the 256th new variant compacts the table before it is made.
    if(autocompactvslots && ++clonedvslots >= autocompactvslots)
    {
        compactandrebuild();
        clonedvslots = 0;
    }
    return clonevslot(src, delta);
}

// ---------------------------------------------------------------------------
// Compaction

namespace
{
    int compactedvslots = 0, compactvslotsprogress = 0;
    bool markingvslots = false;

    // Numbers a variant and the chain of blend layers behind it.
    void assignvslot(VSlot &vs)
    {
        vs.index = compactedvslots++;
        for(VSlot *cur = &vs; cur->layer > 0 && cur->layer < vslots.length(); )
        {
            VSlot &layer = *vslots[cur->layer];
            // Stopping at a numbered layer also ends the loop when layers refer back to each
            // other.
            if(layer.index >= 0) break;
            layer.index = compactedvslots++;
            cur = &layer;
        }
    }

    void compactindex(ushort &tex)
    {
        if(tex >= vslots.length()) return;
        VSlot &vs = *vslots[tex];
        if(vs.index < 0) assignvslot(vs);
        // During a marking pass the stored index must stay the old one, because a later pass looks
        // the variant up by it again.
        if(!markingvslots) tex = ushort(vs.index);
    }

    void compactcubes(cube *c, int n)
    {
        if(!compactvslotsprogress || compactvslotsprogress % 4096 == 0)
            renderprogress(min(float(compactvslotsprogress) / max(allocnodes, 1), 1.0f),
                           markingvslots ? "marking slots..." : "compacting slots...");
        compactvslotsprogress++;
        loopi(n)
        {
            if(c[i].children) compactcubes(c[i].children, 8);
            else loopj(6) compactindex(c[i].texture[j]);
        }
    }

    int walkworld()
    {
        compactvslotsprogress = 0;
        if(worldroot) compactcubes(worldroot, 8);
        return compactedvslots;
    }

    void unlinkunused()
    {
        loopv(vslots)
        {
            VSlot &vs = *vslots[i];
            if(vs.changed) continue;
            // prev advances only past a variant that stays, so runs of unused ones go too. This
            // has to happen before they are deleted, or the list would point at freed memory.
            for(VSlot *prev = &vs; prev->next; )
                if(prev->next->index < 0) prev->next = prev->next->next;
                else prev = prev->next;
        }
    }

    // Renumbers in table order, keeping unused base variants that still
    // have variants behind them; used only when the world must be marked.
    void renumberfrommarks()
    {
        markingvslots = false;
        compactedvslots = 0;
        int lastdiscard = 0;
        loopv(vslots)
        {
            VSlot &vs = *vslots[i];
            // Variants with changes lose their mark here and are numbered after the bases by the
            // second walk. Among the bases, a kept one also saves the unused ones before it: if 0
            // and 3 are kept, 1 and 2 keep their places, and only unused bases after the last kept
            // one are dropped.
            if(vs.changed || (vs.index < 0 && !vs.next)) vs.index = -1;
            else
            {
                while(lastdiscard < i)
                {
                    VSlot &ds = *vslots[lastdiscard++];
                    if(!ds.changed && ds.index < 0) ds.index = compactedvslots++;
                }
                vs.index = compactedvslots++;
            }
        }
    }
}

void compactvslot(int &index)
{
    if(!vslots.inrange(index)) return;
    VSlot &vs = *vslots[index];
    if(vs.index < 0) assignvslot(vs);
    if(!markingvslots) index = vs.index;
}

void compactvslot(ushort &index) { compactindex(index); }

void compactvslots(cube *c, int n) { compactcubes(c, n); }

int compactvslots()
{
    clonedvslots = 0;
    markingvslots = false;
    compactedvslots = 0;
    compactvslotsprogress = 0;
    loopv(vslots) vslots[i]->index = -1;
    // Bases go first, so that slot i's base gets number i; blend layers are numbered only after
    // all of them.
    loopv(slots) slots[i]->variants->index = compactedvslots++;
    loopv(slots)
    {
        VSlot &vs = *slots[i]->variants;
        if(vs.layer > 0 && vs.layer < vslots.length() && vslots[vs.layer]->index < 0) assignvslot(*vslots[vs.layer]);
    }
    // A base that belongs to no slot in the table may still be used by the world. Then the first
    // walk only marks, and a second one rewrites the indices with the final numbers.
    loopv(vslots) if(!vslots[i]->changed && vslots[i]->index < 0) { markingvslots = true; break; }
    int used = walkworld();
    compacteditvslots();
    unlinkunused();
    if(markingvslots)
    {
        renumberfrommarks();
        used = walkworld();
        compacteditvslots();
    }
    compactmruvslots();
    // Layers still hold old indices, so they are translated after numbering ends, but before the
    // table is reordered.
    loopv(vslots)
    {
        VSlot &vs = *vslots[i];
        if(vs.index >= 0 && vs.layer > 0 && vs.layer < vslots.length()) vs.layer = vslots[vs.layer]->index;
    }
    // Each swap puts one variant in its final place: indices 2, 0, 1 become 1, 0, 2 and then 0, 1,
    // 2. The unused ones end up behind the numbered ones, where they are deleted.
    loopv(vslots)
    {
        while(vslots[i]->index >= 0 && vslots[i]->index != i) swap(vslots[i], vslots[vslots[i]->index]);
    }
    for(int i = compactedvslots; i < vslots.length(); i++) delete vslots[i];
    vslots.setsize(compactedvslots);
    return used;
}
