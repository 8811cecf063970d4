// Collision, rays and movement on a detailed generated world of 1024, each
// against a floor measured in the same run (interleaved repetitions; the
// median of each and its spread are printed).
//   collide: 10^6 calls at random free and blocked positions, against
//   visiting every cell the body's search box overlaps, as a collision
//   does, with nothing tested at the cells;
//   raycube: 10^6 rays down through the terrain, against one bare octree
//   descent per 64 units of the ray;
//   step: 100 bodies walking for 10 s of game time (10 ms steps), against
//   the very same walk with an ideal cache of cell shapes: one so large
//   that, once the walk has been made, every cell it meets has its shape
//   made and kept. Both are timed on their second walk.
// Goals: a step costs less than 1.3 times the step with the ideal cache;
// collide and raycube less than 10 times their floors.
#include "octa.h"
#include "physics.h"
#include "world.h"
#include "movement.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
    uint seed = 7;
    uint nextrandom() { return seed = seed * 1103515245 + 12345; }
    float randomf(float lo, float hi) { return lo + (hi - lo) * float((nextrandom() >> 8) & 0xFFFF) / 65535.0f; }

    // Rolling ground of 8-cells around z 512 with scattered pillars of 4.
    void generate()
    {
        freeocta(worldroot);
        worldroot = newcubes(F_EMPTY, MAT_AIR);
        setworldscale(10);
        ivec ro;
        int rsize;
        for(int y = 0; y < 1024; y += 8)
            for(int x = 0; x < 1024; x += 8)
            {
                int h = 1 + int(4 + 3 * sinf(x * 0.02f) * cosf(y * 0.03f));
                for(int z = 480; z < 512; z += 8) solidfaces(lookupcube(x, y, z, 8, ro, rsize));
                cube &c = lookupcube(x, y, 512, 8, ro, rsize);
                solidfaces(c);
                loopi(4) c.edges[8 + i] = edgemake(0, clamp(h, 1, 8));
            }
        for(int i = 0; i < 3000; i++)
        {
            int x = (nextrandom() >> 8) % 256 * 4, y = (nextrandom() >> 8) % 256 * 4;
            for(int z = 520; z < 540; z += 4) solidfaces(lookupcube(x, y, z, 4, ro, rsize));
        }
        resetclipplanes();
    }

    // The descent a lookup makes to the leaf at a point.
    const cube *descend(const ivec &p)
    {
        int scale = worldscale - 1;
        const cube *c = &worldroot[octastep(p.x, p.y, p.z, scale)];
        while(c->children)
        {
            scale--;
            c = &c->children[octastep(p.x, p.y, p.z, scale)];
        }
        return c;
    }

    // The cells a collision must at least look at: those the body's search
    // box (its radius and height plus a margin) overlaps, found from the
    // smallest cube that holds the whole box.
    long visitbox(const cube *c, const ivec &cor, int size, const ivec &bo, const ivec &bs)
    {
        long sum = 0;
        uchar possible = octantrectangleoverlap(cor, size, bo, bs);
        loopi(8) if(possible & (1 << i))
        {
            ivec o(cor.x + (i & 1) * size, cor.y + ((i >> 1) & 1) * size, cor.z + ((i >> 2) & 1) * size);
            sum += c[i].children ? visitbox(c[i].children, o, size >> 1, bo, bs) : c[i].material;
        }
        return sum;
    }

    long visitcells(const physent &d)
    {
        ivec bo(int(d.o.x - d.radius), int(d.o.y - d.radius), int(d.o.z - d.eyeheight));
        int r = int(2 * d.radius) + 2;
        ivec bs(r, r, int(d.eyeheight + d.aboveeye) + 2);
        int diff = (bo.x ^ (bo.x + bs.x)) | (bo.y ^ (bo.y + bs.y)) | (bo.z ^ (bo.z + bs.z)), scale = worldscale - 1;
        if(diff & ~((1 << scale) - 1)) return visitbox(worldroot, ivec(0, 0, 0), worldsize >> 1, bo, bs);
        const cube *c = &worldroot[octastep(bo.x, bo.y, bo.z, scale)];
        for(scale--; c->children && !(diff & (1 << scale)); scale--) c = &c->children[octastep(bo.x, bo.y, bo.z, scale)];
        if(!c->children) return c->material;
        return visitbox(c->children, ivec(bo).mask(~((2 << scale) - 1)), 1 << scale, bo, bs);
    }

    double seconds(const std::function<void()> &f)
    {
        auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    struct figure
    {
        std::vector<double> measured, floor;
    };

    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    double spread(const std::vector<double> &v)
    {
        double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end()), m = median(v);
        return m > 0 ? (hi - lo) / m : 0;
    }

    void report(const char *name, const figure &f, double calls, double goal)
    {
        double m = median(f.measured), fl = median(f.floor);
        printf("rate %s %.0f calls/s (spread %.2f), floor %.0f calls/s (spread %.2f)\n", name, calls / m, spread(f.measured),
               calls / fl, spread(f.floor));
        printf("ratio %s %.2f goal %.2f\n", name, m / fl, goal);
    }

    const int REPS = 5;
    const int CALLS = 1000000;
    long sink = 0;

    void benchcollide()
    {
        std::vector<physent> bodies(CALLS);
        for(physent &d : bodies)
        {
            d.o = vec(randomf(8, 1016), randomf(8, 1016), randomf(500, 560));
            d.type = ENT_PLAYER;
        }
        figure f;
        for(int r = 0; r < REPS; r++)
        {
            f.measured.push_back(seconds([&] { for(physent &d : bodies) sink += collide(&d, vec(0, 0, -1), 0, false); }));
            f.floor.push_back(seconds([&] { for(const physent &d : bodies) sink += visitcells(d); }));
        }
        report("collide", f, CALLS, 10);
    }

    void benchraycube()
    {
        std::vector<vec> origins(CALLS);
        for(vec &o : origins) o = vec(randomf(1, 1023), randomf(1, 1023), randomf(600, 1000));
        figure f;
        for(int r = 0; r < REPS; r++)
        {
            f.measured.push_back(seconds([&] { for(const vec &o : origins) sink += int(raycube(o, vec(0, 0, -1))); }));
            // The cells a straight ray down passes: one descent per 64 units.
            f.floor.push_back(seconds([&] {
                for(const vec &o : origins)
                    for(int z = int(o.z); z > 504; z -= 64) sink += descend(ivec(int(o.x), int(o.y), z))->material;
            }));
        }
        report("raycube", f, CALLS, 10);
    }

    void benchstep()
    {
        const int BODIES = 100, STEPS = 1000;
        GRAVITY = 200;
        std::vector<physent> bodies(BODIES);
        auto place = [&] {
            seed = 99;
            for(physent &d : bodies)
            {
                d.o = vec(randomf(100, 900), randomf(100, 900), 600);
                d.vel = d.falling = vec(0, 0, 0);
                d.physstate = PHYS_FALL;
                d.yaw = randomf(0, 360);
                d.move = 1;
            }
        };
        auto walk = [&] {
            place();
            for(int s = 0; s < STEPS; s++)
                for(physent &d : bodies) moveplayer(&d, 1, false, 10);
        };
        // Far more slots than the world has cells near the walkers.
        const int IDEALSLOTS = 1 << 16;
        int slots = setclipcacheslots(IDEALSLOTS);
        figure f;
        for(int r = 0; r < REPS; r++)
        {
            setclipcacheslots(IDEALSLOTS);
            walk();
            f.floor.push_back(seconds(walk));
            setclipcacheslots(slots);
            walk();
            f.measured.push_back(seconds(walk));
        }
        double steps = double(BODIES) * STEPS;
        printf("time step %.3f us per body step\n", median(f.measured) / steps * 1e6);
        report("step", f, steps, 1.3);
    }
}

int main()
{
    generate();
    benchcollide();
    benchraycube();
    benchstep();
    return sink == 42 ? 1 : 0;
}
