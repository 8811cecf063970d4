// Large generated worlds for the benchmarks of loading, drawing and memory:
// a ground of hills whose surface is made of small cells (the detail of a
// real map's terrain) under a town of walled yards with doorways, one
// quarter of the world left open as a field. The same numbers give the same
// world, cell for cell.
#ifndef KORVEX_BENCH_BIGWORLD_H
#define KORVEX_BENCH_BIGWORLD_H

#include "octa.h"
#include "world.h"

namespace bigworld
{
    struct shape
    {
        int scale;  // the world is 2^scale
        int detail; // the edge of the surface's cells
        int bumped; // the percentage of the ground's patches that are bumped
    };

    // The sizes the load figures use (about 350,000, 775,000 and 3.1
    // million cells, and THRESHOLD's 70,000 just above where the vertex arrays
    // start to be built on threads); the largest is the one the frame and
    // memory figures are taken on.
    const shape THRESHOLD = { 10, 16, 23 }, SMALL = { 10, 4, 23 }, MEDIUM = { 10, 2, 58 }, LARGE = { 11, 2, 56 };

    inline uint hash(int x, int y)
    {
        uint h = uint(x) * 73856093u ^ uint(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        return h ^ (h >> 15);
    }

    struct town
    {
        int size, detail, bumped, ground, hills, yard, wall, wallheight, door, doorheight;

        explicit town(const shape &s)
            : size(1 << s.scale), detail(s.detail), bumped(s.bumped), ground(size / 2), hills(16), yard(size / 8), wall(8), wallheight(72), door(32),
              doorheight(40)
        {
        }

        // Hills: the ground's height at a column, in steps of the detail,
        // from a coarse grid of random heights blended across each square.
        int groundat(int x, int y) const
        {
            const int grid = 64;
            int gx = x / grid, gy = y / grid;
            float fx = float(x % grid) / grid, fy = float(y % grid) / grid;
            auto corner = [&](int i, int j) { return float(hash(gx + i, gy + j) % 9); };
            float h = (corner(0, 0) * (1 - fx) + corner(1, 0) * fx) * (1 - fy) + (corner(0, 1) * (1 - fx) + corner(1, 1) * fx) * fy;
            return ground + 8 * int(h * hills / 64) - hills / 2;
        }

        bool open(int x, int y) const { return x < size / 2 && y < size / 2; }

        // Where the doorway of a yard's side begins along it.
        int doorat(bool alongx, int x, int y) const
        {
            int along = alongx ? x : y, across = alongx ? y / yard : x / yard;
            return (wall + 16 + int(hash((along / yard) * 2 + alongx, across) % uint(yard - 2 * wall - door - 32))) & ~7;
        }

        // The yards' walls run along the lines of a grid, each side of a
        // yard with one doorway at a place of its own.
        bool inwall(int x, int y, int z) const
        {
            if(open(x, y) || z >= ground + wallheight) return false;
            int wx = x % yard, wy = y % yard;
            bool alongx = wy < wall, alongy = wx < wall;
            if(!alongx && !alongy) return false;
            if(alongx && alongy) return true;
            int at = (alongx ? x : y) % yard, from = doorat(alongx, x, y);
            return !(at >= from && at < from + door && z < ground + doorheight);
        }

        // The ground is laid in patches of 2x2 cells; most have a top of
        // bumped cells, the others are flat.
        bool isbumped(int x, int y) const
        {
            int patch = 2 * detail;
            return int(hash(x / patch + 7919, y / patch) % 100) < bumped;
        }

        // What a cell of the grid at (x, y, z) is: 0 air, 1 solid, 2 the
        // ground's top (bumped corners).
        int kind(int x, int y, int z) const
        {
            if(inwall(x, y, z)) return 1;
            int top = groundat(x, y);
            if(z + detail > top) return 0;
            return z + detail == top && isbumped(x, y) ? 2 : 1;
        }

        // Walls of stone (slot 1) on a floor (slot 2).
        static void paint(cube &c, bool wall)
        {
            loopi(6) c.texture[i] = wall ? 1 : 2;
        }

        void leaf(cube &c, int x, int y, int z) const
        {
            int k = kind(x, y, z);
            if(!k)
            {
                emptyfaces(c);
                return;
            }
            solidfaces(c);
            if(k == 2)
            {
                uint r = hash(x * 3 + z, y * 5 - z);
                loopi(4) c.edges[8 + i] = edgemake(0, 5 + (r >> (3 * i)) % 4);
            }
            paint(c, inwall(x, y, z));
        }

        // Whether a cube holds one kind only (0 air, 1 solid) or both (-1).
        // A cube of at most a grid square lies in one square, where the
        // blended height is at its extremes at the corners.
        int groundkind(int x, int y, int z, int s) const
        {
            int lo = ground - hills / 2, hi = ground + hills / 2;
            if(s <= 64)
            {
                lo = hi = groundat(x, y);
                const int corners[3][2] = { { s - 1, 0 }, { 0, s - 1 }, { s - 1, s - 1 } };
                for(const auto &c : corners)
                {
                    int h = groundat(x + c[0], y + c[1]);
                    lo = min(lo, h);
                    hi = max(hi, h);
                }
            }
            if(z >= hi) return 0;
            // Below the bumps, or a patch that has none.
            if(z + s <= lo - detail || (s <= 2 * detail && z + s <= lo && !isbumped(x, y))) return 1;
            return -1;
        }

        // The same for the walls: 0 where a cube meets none, 1 where it
        // lies wholly in one, -1 where it holds a wall's side or a doorway's.
        int wallkind(int x, int y, int z, int s) const
        {
            if(z >= ground + wallheight || (x + s <= size / 2 && y + s <= size / 2)) return 0;
            if(s >= yard) return -1;
            int wx = x % yard, wy = y % yard;
            bool meetsx = wy < wall, meetsy = wx < wall;
            if(!meetsx && !meetsy) return 0;
            bool inx = meetsx && wy + s <= wall, iny = meetsy && wx + s <= wall;
            if(!inx && !iny) return -1;
            if(z + s > ground + wallheight) return -1;
            // Inside a wall: whole unless a doorway reaches into the cube.
            if(inx && iny) return 1;
            int at = (inx ? x : y) % yard, from = doorat(inx, x, y);
            bool meetsdoor = at < from + door && at + s > from && z < ground + doorheight;
            if(!meetsdoor) return 1;
            return at >= from && at + s <= from + door && z + s <= ground + doorheight ? 0 : -1;
        }

        bool uniform(int x, int y, int z, int s, int &k) const
        {
            int w = wallkind(x, y, z, s);
            if(w == 1) { k = 1; return true; }
            if(w < 0) return false;
            k = groundkind(x, y, z, s);
            return k >= 0;
        }

        void fill(cube *c, const ivec &o, int s) const
        {
            loopi(8)
            {
                ivec co(i, o, s);
                int k;
                if(s <= detail) leaf(c[i], co.x, co.y, co.z);
                else if(uniform(co.x, co.y, co.z, s, k) && s <= MAXLEAFSIZE)
                {
                    if(k) solidfaces(c[i]);
                    else emptyfaces(c[i]);
                    paint(c[i], wallkind(co.x, co.y, co.z, s) == 1);
                }
                else
                {
                    c[i].children = newcubes(F_EMPTY, MAT_AIR);
                    fill(c[i].children, co, s / 2);
                }
            }
        }

        // A standing place: on the ground at (x, y), the eyes above it.
        vec eyes(int x, int y) const { return vec(float(x), float(y), float(groundat(x, y) + 18)); }
    };

    // Replaces the world by the town of this shape.
    inline void generate(const shape &s)
    {
        emptymap(s.scale, true, nullptr, false);
        freeocta(worldroot);
        worldroot = newcubes(F_EMPTY, MAT_AIR);
        town(s).fill(worldroot, ivec(0, 0, 0), worldsize / 2);
    }
}

#endif
