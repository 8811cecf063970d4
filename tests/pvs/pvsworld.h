// The fixture maps of the visibility tests, made of whole 32-cubes so that
// what is solid is known here without the octree: "rooms", a solid world of
// 512 with four rooms (A and B joined by a door, B and D by a corridor, C
// sealed), and "pillars", an open floor with walls standing on it. Both
// built with their vertex arrays, which bound the space that gets view
// cells.
#ifndef KORVEX_TEST_PVSWORLD_H
#define KORVEX_TEST_PVSWORLD_H

#include "testworld.h"
#include "renderdata.h"
#include "octa.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pvsworld
{
    struct box
    {
        ivec lo, hi;   // hi exclusive
        bool contains(const vec &p) const
        {
            loopk(3) if(p[k] < lo[k] || p[k] >= hi[k]) return false;
            return true;
        }
        ivec size() const { return ivec(hi).sub(lo); }
        vec centre() const { return vec(lo.tovec()).add(hi.tovec()).mul(0.5f); }
    };

    struct fixture
    {
        std::string name;
        int scale;
        bool solidworld;                 // the world is solid but for the air boxes
        std::vector<box> boxes;          // air in a solid world, solid in an empty one
        std::vector<std::string> names;  // the rooms' names, by box

        bool air(const vec &p) const
        {
            float size = float(1 << scale);
            loopk(3) if(p[k] < 0 || p[k] >= size) return false;
            for(const box &b : boxes) if(b.contains(p)) return solidworld;
            return !solidworld;
        }

        const box *room(const std::string &n) const
        {
            loopi(int(names.size())) if(names[i] == n) return &boxes[i];
            return nullptr;
        }

        // Every 32-cube of air (a solid world) or of solid (an empty one).
        void carve() const
        {
            testworld::makeworld(scale, solidworld ? F_SOLID : F_EMPTY);
            for(const box &b : boxes)
                for(int x = b.lo.x; x < b.hi.x; x += 32) for(int y = b.lo.y; y < b.hi.y; y += 32)
                    for(int z = b.lo.z; z < b.hi.z; z += 32)
                    {
                        cube &c = testworld::cellat(x, y, z, 32);
                        if(solidworld) emptyfaces(c);
                        else solidfaces(c);
                    }
        }

        void build() const
        {
            carve();
            allchanged(false);
        }

        // Whether the segment from a to b stays in air, worked out exactly:
        // in an empty world it misses every solid box (grown a little, so
        // that grazing one counts as blocked); in a solid world the pieces
        // of it inside the air boxes join up from end to end.
        bool clear(const vec &a, const vec &b) const
        {
            if(!air(a) || !air(b)) return false;
            float t0, t1;
            if(!solidworld)
            {
                for(const box &s : boxes) if(slab(a, b, s, 0.01f, t0, t1)) return false;
                return true;
            }
            std::vector<std::pair<float, float>> inside;
            for(const box &s : boxes) if(slab(a, b, s, 0, t0, t1)) inside.push_back({ t0, t1 });
            std::sort(inside.begin(), inside.end());
            float reached = 0;
            for(auto &piece : inside)
            {
                if(piece.first > reached + 1e-4f) return false;
                reached = max(reached, piece.second);
            }
            return reached >= 1 - 1e-4f;
        }

        // The part [t0, t1] of the segment inside the box grown by margin.
        static bool slab(const vec &a, const vec &b, const box &s, float margin, float &t0, float &t1)
        {
            t0 = 0;
            t1 = 1;
            loopk(3)
            {
                float lo = s.lo[k] - margin, hi = s.hi[k] + margin, d = b[k] - a[k];
                if(fabs(d) < 1e-6f)
                {
                    if(a[k] < lo || a[k] > hi) return false;
                    continue;
                }
                float ta = (lo - a[k]) / d, tb = (hi - a[k]) / d;
                if(ta > tb) swap(ta, tb);
                t0 = max(t0, ta);
                t1 = min(t1, tb);
                if(t0 > t1) return false;
            }
            return true;
        }
    };

    inline box makebox(int x0, int y0, int z0, int x1, int y1, int z1) { return { ivec(x0, y0, z0), ivec(x1, y1, z1) }; }

    inline fixture rooms()
    {
        fixture f;
        f.name = "rooms";
        f.scale = 9;
        f.solidworld = true;
        f.boxes = {
            makebox(64, 64, 64, 192, 192, 128),    // A
            makebox(288, 64, 64, 448, 192, 128),   // B
            makebox(192, 96, 64, 288, 128, 96),    // the door from A to B
            makebox(64, 320, 64, 192, 448, 128),   // C, sealed
            makebox(288, 320, 64, 448, 448, 128),  // D
            makebox(352, 192, 64, 384, 320, 96),   // the corridor from B to D
        };
        f.names = { "A", "B", "door", "C", "D", "corridor" };
        return f;
    }

    inline fixture pillars()
    {
        fixture f;
        f.name = "pillars";
        f.scale = 9;
        f.solidworld = false;
        f.boxes = {
            makebox(0, 0, 0, 512, 512, 32),        // the floor
            makebox(160, 64, 32, 192, 448, 160),   // a long wall
            makebox(288, 224, 32, 320, 256, 224),  // a pillar
            makebox(320, 352, 32, 480, 384, 96),   // a low wall
            makebox(64, 288, 32, 128, 320, 128),   // a short wall
        };
        f.names = { "floor", "wall", "pillar", "low wall", "short wall" };
        return f;
    }
}

#endif
