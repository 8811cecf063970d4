// Undo in a world that other players hold too. An undo block is this
// program's own: no other player has it, and pasting it here alone would
// leave their worlds apart from this one. So a step goes back as edits that
// every player replays as they are: the cells emptied where the step leaves
// them empty, then the cells as the step holds them, copied at the
// selection's grid, pasted over them as this player's copy buffer. This
// program makes the same two edits on its own world, so that every world,
// this one included, ends with the same cubes.
#include "cube.h"
#include "editor.h"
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

undoblock *sharedswap(undoblock *u, sharededits &edits)
{
    selinfo &l = edits.sel;
    l = blockselection(*u->block());
    editinfo target;
    target.copy = cellsof(u);
    editinfo *block = &target;
    undoblock *r = newundocube(l);
    edits.clear = needsclearing(*target.copy);
    bool ok = !edits.clear || affordableedit(block3(l));
    if(ok && edits.clear)
    {
        undopause pause;
        selinfo cells = l;
        mpdelcube(cells, false);
    }
    ok = ok && matchmaterials(*target.copy) && affordableedit(block3(l), blockcubes(*target.copy, MAXEDITCUBES)) &&
         packeditinfo(block, edits.unpacked, edits.packed, edits.len);
    if(ok)
    {
        undopause pause;
        selinfo cells = l;
        mppaste(block, cells, false);
    }
    else
    {
        if(edits.clear)
        {
            pasteundo(r);
            changed(block3(l));
        }
        freeundo(r);
        r = nullptr;
    }
    freeblock(target.copy);
    return r;
}
