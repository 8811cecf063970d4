// Undo in a world that other players hold too. An undo block is this
// program's own: no other player has it, and pasting it here alone would
// leave their worlds apart from this one. So a step goes to them as edits
// they replay: the cells emptied where the step leaves them empty, then a
// paste of the step itself. Every program puts a step back by one rule:
// each cell gets what the step holds for it (empty cells with their
// textures too), and a larger cube that the step's edit split comes back
// whole where nothing else changed any part of it since; where another
// player edited a part, that edit stays and so does the split. The paste
// also carries the cells as a plain paste at the step's grid would put them
// down, for a program that knows only plain pastes. This program puts the
// step back the same way, so that every world, this one included, ends
// with the same cubes.
#include "cube.h"
#include "editor.h"
#include "lighting.h"
#include "octa.h"
#include "octaedit.h"
#include "gameprotocol.h"

namespace
{
    // The cell of size grid at at, as a copy of the cube of size size at
    // corner that holds it splits down to it; the world is not touched.
    void cellwithin(const cube &holder, ivec corner, int size, const ivec &at, int grid, cube &cell)
    {
        cube whole;
        copycube(holder, whole);
        cube *c = &whole;
        while(size > grid)
        {
            if(!c->children) subdividecube(*c, true, false);
            size /= 2;
            int i = 0;
            loopk(3) if(at[k] >= corner[k] + size)
            {
                i |= 1 << k;
                corner[k] += size;
            }
            c = &c->children[i];
        }
        copycube(*c, cell);
        discardchildren(whole);
    }

    // The cells as an undo block holds them, each at the block's grid: a
    // cell that lay in a larger cube is that cube's part, as a copy would
    // split it out.
    block3 *cellsof(undoblock *u)
    {
        const block3 &b = *u->block();
        block3 *cells = newblock(b);
        const cube *from = b.c();
        const int *sizes = u->gridmap();
        cube *to = cells->c();
        loop(z, b.s[D[dimension(b.orient)]]) loopxy(b)
        {
            int size = *sizes++;
            ivec at = blockcell(x, y, z, b);
            if(size <= b.grid) copycube(*from, *to);
            else cellwithin(*from, ivec(at).mask(~(size - 1)), size, at, b.grid, *to);
            from++;
            to++;
        }
        return cells;
    }

    // A larger cube a step found, at its corner.
    struct holder
    {
        ivec o;
        int size;
        const cube *whole;
    };

    uint hthash(const holder &h) { return (uint(h.o.x) * 31 + uint(h.o.y)) * 31 + uint(h.o.z) + uint(h.size) * 7919; }
    bool htcmp(const holder &a, const holder &b) { return a.o == b.o && a.size == b.size; }

    // What a map file keeps of a leaf. The server replays no texture edit,
    // so its textures are not the players': there they tell nothing, and
    // the server's world takes the shape the players' worlds take.
    bool samerecord(const cube &a, const cube &b)
    {
        if(memcmp(a.faces, b.faces, sizeof(a.faces)) || a.material != b.material) return false;
#ifdef CLIENT
        return !memcmp(a.texture, b.texture, sizeof(a.texture));
#else
        return true;
#endif
    }

    // Whether the world's cube c is what whole, a leaf of the same size,
    // splits into: nothing in it changed since it was split. Each cube
    // looked at costs one of budget, and none left is a no.
    bool splitfrom(const cube &c, const cube &whole, int64_t &budget)
    {
        if(--budget < 0 || whole.children) return false;
        if(!c.children) return samerecord(c, whole);
        cube parts;
        copycube(whole, parts);
        subdividecube(parts, true, false);
        bool same = true;
        loopi(8) same = same && splitfrom(c.children[i], parts.children[i], budget);
        discardchildren(parts);
        return same;
    }

    // A paste leaves the world's cell as it is where its block holds one.
    bool emptyleaf(const cube &c) { return !c.children && isempty(c); }

    // Whether a cell that the step leaves empty holds something now.
    bool needsclearing(block3 &target)
    {
        const cube *t = target.c();
        bool clear = false;
        loopxyz(target, -target.grid, {
            if(emptyleaf(*t) && !emptyleaf(c)) clear = true;
            t++;
        });
        return clear;
    }

    // Where a cell the paste leaves alone has another material than the
    // step's, the step's cell becomes eight empty children of its material,
    // which the paste does put in place. A cell of unit size cannot be
    // split: false then.
    bool matchmaterials(block3 &target)
    {
        cube *t = target.c();
        bool matched = true;
        loopxyz(target, -target.grid, {
            if(emptyleaf(*t) && c.material != t->material)
            {
                if(target.grid > 1) t->children = newcubes(F_EMPTY, t->material);
                else matched = false;
            }
            t++;
        });
        return matched;
    }
}

bool putbackstep(const block3 &b, const int *sizes, bool light)
{
    const cube *from = b.c();
    hashset<holder> seen;
    vector<holder> holders;
    loop(z, b.s[D[dimension(b.orient)]]) loopxy(b)
    {
        const cube &kept = *from++;
        int size = *sizes++;
        ivec at = blockcell(x, y, z, b);
        cube &c = lookupcube(at.x, at.y, at.z, b.grid);
        discardchildren(c);
        if(size <= b.grid)
        {
            copycube(kept, c, light);
            continue;
        }
        holder h = { ivec(at).mask(~(size - 1)), size, &kept };
        cellwithin(kept, h.o, size, at, b.grid, c);
        if(seen.access(h)) continue;
        seen[h];
        holders.add(h);
    }
    // A step's cubes are few and the edit left each split along the cells
    // it changed, so this bound only stops a crafted step.
    int64_t budget = 2 * int64_t(MAXEDITCUBES);
    bool whole = true;
    loopv(holders)
    {
        const holder &h = holders[i];
        cube &c = lookupcube(h.o.x, h.o.y, h.o.z, h.size);
        if(!splitfrom(c, *h.whole, budget))
        {
            whole = false;
            continue;
        }
        discardchildren(c);
        copycube(*h.whole, c, light);
    }
    return whole;
}

undoblock *sharedswap(undoblock *u, sharededits &edits)
{
    selinfo &l = edits.sel;
    l = blockselection(*u->block());
    block3 *cells = cellsof(u);
    undoblock *r = newundocube(l);
    edits.clear = needsclearing(*cells);
    bool ok = !edits.clear || affordableedit(block3(l));
    if(ok && edits.clear)
    {
        undopause pause;
        selinfo emptied = l;
        mpdelcube(emptied, false);
    }
    // Whichever of the two pastes a program makes, it must afford it in the
    // world the clearing left, as this one does.
    ok = ok && matchmaterials(*cells) && affordableedit(block3(l), blockcubes(*cells, MAXEDITCUBES)) &&
         affordableedit(block3(l), blockcubes(*u->block(), MAXEDITCUBES)) &&
         packundostep(*cells, u, edits.unpacked, edits.packed, edits.len);
    freeblock(cells);
    if(!ok)
    {
        if(edits.clear)
        {
            pasteundo(r);
            changed(block3(l));
        }
        freeundo(r);
        return nullptr;
    }
    bool lit = u->pageset == lightpageset;
    lit = putbackstep(*u->block(), u->gridmap(), lit) && lit;
    changed(*u->block(), false, !lit);
    return r;
}
