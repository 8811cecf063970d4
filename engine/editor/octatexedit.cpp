// Texture and material edits: setting and replacing the variant slots of
// faces, deriving new variant slots for per-face properties, setting and
// filtering materials, and the list of recently used textures.
#include "cube.h"
#include "editor.h"
#include "environment.h"
#include "kx_lua.h"
#include "octa.h"
#include "octaedit.h"
#include "renderdata.h"
#include "vslot.h"

// Writes texture slots and materials into selected cells, or the whole world, and keeps the list
// from which the next texture is picked. mpedittex, mpreplacetex and mpeditmat serve local and
// received edits alike: a local one is announced first and dropped if that fails, then both pass
// the same range checks. Single-face edits leave the overwritten texture in reptex and the new one
// in lasttex, and replace swaps the first for the second. curtexindex points into texmru, so
// whatever reorders or shortens the list must adjust it.
vector<ushort> texmru;
int curtexindex = -1, lasttex = 0, lasttexmillis = -1, texpaneltimer = 0, reptex = -1;
selinfo repsel;
VSlot *editingvslot = nullptr;

VAR(allfaces, 0, 0, 1);
VAR(usevdelta, 1, 0, 0);

// The variant slots already derived during one variant-slot edit.
struct vslotmap
{
    int index;
    VSlot *vslot;
};
static vector<vslotmap> remappedvslots;

// ---------------------------------------------------------------------------
// The list of recent textures

// Removes entry i, keeping curtexindex on the entry it pointed at.
static void removemru(int i)
{
    texmru.remove(i);
    if(curtexindex == i) curtexindex = -1;
    else if(curtexindex > i) curtexindex--;
}

void tofronttex()
{
    if(curtexindex < 0) return;
    ushort t = texmru[curtexindex];
    texmru.remove(curtexindex);
    texmru.insert(0, t);
    curtexindex = -1;
}

void filltexlist()
{
    if(texmru.length() == vslots.length()) return;
    // Backwards, because a removal shifts the entries after it.
    loopvrev(texmru) if(texmru[i] >= vslots.length()) removemru(i);
    loopi(vslots.length()) if(texmru.find(ushort(i)) < 0) texmru.add(ushort(i));
}

void compactmruvslots()
{
    remappedvslots.setsize(0);
    loopvrev(texmru)
    {
        if(vslots.inrange(texmru[i]))
        {
            // The list still holds old positions in vslots, while each slot's index is its new
            // number. An entry at position 12 whose slot has index 9 becomes 9; a negative index
            // means the slot is gone and so is the entry.
            VSlot &vs = *vslots[texmru[i]];
            if(vs.index >= 0)
            {
                texmru[i] = ushort(vs.index);
                continue;
            }
        }
        removemru(i);
    }
    if(vslots.inrange(lasttex))
    {
        VSlot &vs = *vslots[lasttex];
        lasttex = vs.index >= 0 ? vs.index : 0;
    }
    else lasttex = 0;
    reptex = vslots.inrange(reptex) ? vslots[reptex]->index : -1;
}

// ---------------------------------------------------------------------------
// Texture edits

// Notes the texture a single-face edit overwrites, for "replace": it stays
// known while every overwritten face had the same one.
static void notereptex(int old, bool &findrep)
{
    if(!findrep) return;
    // Overwriting 5, 5 and 7 stores 5, then clears findrep at the 7, after which the caller sets
    // reptex back to -1.
    if(reptex < 0) reptex = old;
    else if(reptex != old) findrep = false;
}

void edittexcube(cube &c, int tex, int orient, bool &findrep)
{
    if(orient < 0) loopi(6) c.texture[i] = tex;
    else
    {
        int i = visibleorient(c, orient);
        notereptex(c.texture[i], findrep);
        c.texture[i] = tex;
    }
    // A parent cell takes the texture as well as its children, unlike in remapvslots, which
    // changes undivided cells only.
    if(c.children) loopi(8) edittexcube(c.children[i], tex, orient, findrep);
}

// The replace texture is forgotten by an edit of all faces or of another
// selection.
static bool startrep(int allfaces, const selinfo &sel, bool local)
{
    if(!local) return false;
    // Further edits of the same selection keep the first overwritten texture. A face going from 5
    // to 6 and then to 7 leaves reptex at 5, so replace turns 5 into 7.
    if(allfaces || sel != repsel) reptex = -1;
    repsel = sel;
    return !allfaces && reptex < 0;
}

void mpedittex(int tex, int allfaces, selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_TEX, sel, tex, allfaces)) return;
    // Slots are stored in 16 bits, so a larger number would be cut to a different texture. A
    // received edit can carry any int.
    if(tex < 0 || tex > 0xFFFF) return;
    bool findrep = startrep(allfaces, sel, local), finding = findrep;
    loopselxyz(edittexcube(c, tex, allfaces ? -1 : sel.orient, findrep));
    if(finding && !findrep) reptex = -1;
}

void edittex(int i, bool save)
{
    lasttex = i;
    lasttexmillis = totalmillis;
    if(save)
    {
        int pos = texmru.find(ushort(i));
        if(pos >= 0) curtexindex = pos;
    }
    mpedittex(i, allfaces, sel, true);
}

void edittex_(int dir)
{
    if(noedit(false, true)) return;
    filltexlist();
    if(texmru.empty()) return;
    texpaneltimer = 5000;
    // While the selection stays the same, the list keeps its order and dir walks along it. A new
    // selection first moves the texture in use to the front, then starts there: with 4, 9, 2 and 9
    // in use, the list becomes 9, 4, 2 and the first step applies 9 again, whatever dir is.
    if(sel != lastsel) tofronttex();
    curtexindex = clamp(curtexindex < 0 ? 0 : curtexindex + dir, 0, texmru.length() - 1);
    edittex(texmru[curtexindex], false);
}

void gettex()
{
    if(noedit(true, true)) return;
    filltexlist();
    int tex = -1;
    // Each cell overwrites tex, so the last one visited decides.
    loopxyz(sel, sel.grid, tex = c.texture[sel.orient]);
    int pos = tex >= 0 ? texmru.find(ushort(tex)) : -1;
    if(pos >= 0)
    {
        curtexindex = pos;
        tofronttex();
    }
}

void getcurtex()
{
    if(noedit(false, true)) return;
    filltexlist();
    int index = max(curtexindex, 0);
    if(texmru.inrange(index)) lua::engine.push(int(texmru[index]));
}

void getseltex()
{
    if(noedit(true, true)) return;
    cube &c = lookupcube(sel.o.x, sel.o.y, sel.o.z, -sel.grid);
    // A divided or empty cell has no single texture to report, so nothing is pushed to Lua.
    if(c.children || isempty(c)) return;
    lua::engine.push(int(c.texture[sel.orient]));
}

void gettexname(int tex, int subslot)
{
    if(noedit(false, true) || tex < 0) return;
    VSlot &vslot = lookupvslot(tex, true);
    if(!vslot.slot) return;
    Slot &slot = *vslot.slot;
    if(slot.sts.inrange(subslot)) lua::engine.push((const char *)slot.sts[subslot].name);
}

void replacetexcube(cube &c, int oldtex, int newtex)
{
    loopi(6) if(c.texture[i] == oldtex) c.texture[i] = newtex;
    if(c.children) loopi(8) replacetexcube(c.children[i], oldtex, newtex);
}

void mpreplacetex(int oldtex, int newtex, bool insel, selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_REPLACE, sel, oldtex, newtex, insel ? 1 : 0)) return;
    if(oldtex < 0 || oldtex > 0xFFFF || newtex < 0 || newtex > 0xFFFF) return;
    if(insel)
    {
        loopselxyz(replacetexcube(c, oldtex, newtex));
    }
    else
    {
        // The whole world changes, so the whole world is the undo step.
        selinfo all;
        all.o = ivec(0, 0, 0);
        all.s = ivec(2, 2, 2);
        all.grid = worldsize / 2;
        // A step larger than the whole undo memory would be trimmed away
        // at once, with every older step: do that without copying the world.
        int64_t bytes = 8 * int64_t(sizeof(int));
        loopi(8) bytes += int64_t(familysize(worldroot[i])) * int64_t(sizeof(cube));
        // With undomegs at 1 the limit is 1048576 bytes. Beyond it the replacement goes ahead
        // without an undo step; below it, a failed copy returns before any cell has changed.
        if(bytes > int64_t(undomegs) << 20) pruneundos(0);
        else if(!makeundoex(all)) return;
        forcenextundo();
        loopi(8) replacetexcube(worldroot[i], oldtex, newtex);
    }
    allchanged();
}

void replace(bool insel)
{
    if(noedit(false, true)) return;
    if(reptex < 0)
    {
        conoutf(CON_ERROR, "can only replace after a texture edit");
        return;
    }
    mpreplacetex(reptex, lasttex, insel, sel, true);
}

// ---------------------------------------------------------------------------
// Variant-slot edits

VSlot *remapvslot(int index, const VSlot &ds)
{
    // Faces that shared a slot before the edit share the derived one after it, instead of each
    // deriving its own.
    loopv(remappedvslots) if(remappedvslots[i].index == index) return remappedvslots[i].vslot;
    VSlot &edit = lookupvslot(index, false);
    if(edit.index <= 0) return nullptr;
    VSlot *vs = nullptr;
    if(usevdelta)
    {
        VSlot ms;
        mergevslot(ms, edit, ds);
        // Without any change to apply, the face goes to the first of the slot's variants, or stays
        // with its own if there is none.
        vs = ms.changed ? editvslot(edit, ms) : (edit.slot ? edit.slot->variants : nullptr);
    }
    else vs = ds.changed ? editvslot(edit, ds) : (edit.slot ? edit.slot->variants : nullptr);
    if(!vs) vs = &edit;
    vslotmap m = { edit.index, vs };
    remappedvslots.add(m);
    return vs;
}

static void remapvslots(cube &c, const VSlot &ds, int orient, bool &findrep, VSlot *&findedit)
{
    if(c.children)
    {
        loopi(8) remapvslots(c.children[i], ds, orient, findrep, findedit);
        return;
    }
    if(orient < 0) loopi(6)
    {
        VSlot *vs = remapvslot(c.texture[i], ds);
        if(!vs) continue;
        c.texture[i] = ushort(vs->index);
        if(!findedit) findedit = vs;
    }
    else
    {
        int i = visibleorient(c, orient);
        VSlot *vs = remapvslot(c.texture[i], ds);
        if(!vs) return;
        // Noted only once a slot was found and before it is overwritten, so faces left alone do
        // not count towards reptex.
        notereptex(c.texture[i], findrep);
        c.texture[i] = ushort(vs->index);
        if(!findedit) findedit = vs;
    }
}

void mpeditvslot(VSlot &ds, int allfaces, selinfo &sel, bool local)
{
    if(local && sel != lastsel) tofronttex();
    bool findrep = startrep(allfaces, sel, local), finding = findrep;
    VSlot *findedit = nullptr;
    editingvslot = &ds;
    loopselxyz(remapvslots(c, ds, allfaces ? -1 : sel.orient, findrep, findedit));
    // ds belongs to the caller, so the pointer must not outlive the loop.
    editingvslot = nullptr;
    if(finding && !findrep) reptex = -1;
    // The derived slots hold for this ds only; kept, they would give the next edit the wrong
    // slots.
    remappedvslots.setsize(0);
    if(!local || !findedit) return;
    lasttex = findedit->index;
    lasttexmillis = totalmillis;
    curtexindex = texmru.find(ushort(lasttex));
    if(curtexindex < 0)
    {
        // The length before the add is the index of the new last entry.
        curtexindex = texmru.length();
        texmru.add(ushort(lasttex));
    }
}

// ---------------------------------------------------------------------------
// Material edits

void setmat(cube &c, uchar mat, uchar matmask, uchar filtermat, uchar filtermask)
{
    if(c.children)
    {
        loopi(8) setmat(c.children[i], mat, matmask, filtermat, filtermask);
        return;
    }
    // With no filter both values are 0, and every cell passes.
    if((c.material & filtermask) != filtermat) return;
    if(mat == MAT_AIR) c.material = MAT_AIR;
    else c.material = (c.material & matmask) | mat;
}

void mpeditmat(int matid, int filter, selinfo &sel, bool local)
{
    if(local && !announceedit(EDIT_MAT, sel, matid, filter)) return;
    // Only real volume kinds: a cell of material 255 could not be told from
    // a child marker in a packed copy buffer.
    if(matid > 0xFF || (matid >= 0 && (matid & MATF_VOLUME) > MAT_GLASS) || filter > 0xFF) return;
    // matmask holds the bits of the old material that survive: none for a volume, all but the clip
    // bits for a clip kind, and otherwise all but the bits being set. A matid of -1 also gives 0.
    uchar matmask = matid & MATF_VOLUME ? 0 : (matid & MATF_CLIP ? uchar(~MATF_CLIP) : uchar(~matid));
    uchar filtermask = 0, filtermat = 0;
    if(filter >= 0)
    {
        // Only the filter's own group of bits is compared, so a volume filter matches cells
        // whatever their clip bits are.
        filtermask = filter & MATF_VOLUME ? MATF_VOLUME : (filter & MATF_CLIP ? MATF_CLIP : uchar(filter));
        filtermat = uchar(filter);
    }
    if(matid >= 0)
    {
        // Added after the announcement, which carries the plain matid; a receiver runs through
        // here and adds the same flags itself.
        if((matid & MATF_VOLUME) == MAT_GLASS) matid |= MAT_CLIP;
        else if((matid & MATF_VOLUME) == MAT_LAVA) matid |= MAT_DEATH;
    }
    else if(filter >= 0) matid = MAT_AIR;
    loopselxyz(setmat(c, uchar(matid), matmask, filtermat, filtermask));
}

// The material of a name; an unknown one is reported.
static bool namedmaterial(const char *name, int &id)
{
    id = findmaterial(name ? name : "");
    if(id >= 0) return true;
    conoutf(CON_ERROR, "unknown material \"%s\"", name ? name : "");
    return false;
}

// Without a name, a filter turns what it matches into air.
void editmat(const char *name, const char *filtername)
{
    if(noedit(false, true)) return;
    int filter = -1, id = -1;
    if(filtername && *filtername && !namedmaterial(filtername, filter)) return;
    // With a filter and no name, id stays -1, which mpeditmat turns into MAT_AIR.
    if((name && *name) || filter < 0)
    {
        if(!namedmaterial(name, id)) return;
    }
    mpeditmat(id, filter, sel, true);
}
