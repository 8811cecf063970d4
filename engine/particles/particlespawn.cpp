// The calls through which scripts, messages and the game make particles.
// Every number that reaches them may come from a script or a peer: types
// are checked, counts, radii and lifetimes held to what a frame can carry,
// and positions and sizes that are not finite refused, so no call can hang
// a frame or fill the arrays with NaN.
#include "particles.h"
#include "localplayer.h"
#include "octa.h"
#include "physics.h"

#include <cmath>

namespace
{
    // These limits also keep integer sums in range: three squares of 4096 come to about 50
    // million, and three times the longest fade, ten minutes in milliseconds, is 1800000.
    const int MAXRADIUS = 4096, MAXFADE = 600000;

    bool finite(float f) { return std::isfinite(f); }
    bool finite(const vec &v) { return finite(v.x) && finite(v.y) && finite(v.z); }

    // Without a camera the distance is 0, so nothing is refused for being far away.
    float camdist(const vec &p) { return camera1 ? camera1->o.dist(p) : 0; }

    int heldcount(int num) { return clamp(num, 0, int(maxparticles)); }
    // Fade and radius are held only from above; callers must test the low end themselves.
    int heldfade(int fade) { return min(fade, MAXFADE); }
    int heldradius(int radius) { return min(radius, MAXRADIUS); }

    // Narrow fountains find few offsets that fit: a particle gives up after
    // this many draws rather than hold up the frame.
    const int SPLASHDRAWS = 64;

    // One offset of a splash, drawn again until it lies in the ball; false
    // when none of the draws fit.
    bool splashoffset(int radius, int flag, ivec &off)
    {
        loopk(SPLASHDRAWS)
        {
            // Each axis runs from -radius to radius - 1, so radius must be at least 1. Corners of
            // this cube fall outside the ball and are drawn again.
            int x = partrnd(2 * radius) - radius, y = partrnd(2 * radius) - radius, z = partrnd(2 * radius) - radius;
            if(flag == 1 || flag == 2)
            {
                // A fountain is narrow and steep: x and y shrink to a quarter, while z becomes 31
                // to 40 for flag 1 or 16 to 20 for flag 2, whatever the radius. At radius 31 only
                // z = 31 with x and y both 0 fits, so many particles give up there.
                x /= 4;
                y /= 4;
                z = flag == 1 ? 40 - partrnd(10) : 20 - partrnd(5);
            }
            if(x * x + y * y + z * z <= radius * radius)
            {
                off = ivec(x, y, z);
                return true;
            }
        }
        return false;
    }

    // The smallest radius that holds an offset of the flag's fountain.
    int leastradius(int flag) { return flag == 1 ? 31 : flag == 2 ? 16 : 1; }
}

void splash(int type, int color, int radius, int num, int fade, const vec &p, float size, int gravity, bool regfade,
            int flag, bool fastsplash, int grow)
{
    partrenderer *r = partof(type);
    if(!r || !finite(p) || !finite(size)) return;
    // While an emitter is seeded the camera's distance must not matter, or the emitter's box would
    // depend on where the player stands.
    if(camdist(p) > maxparticledistance && !seedemitter) return;
    radius = heldradius(radius);
    num = heldcount(num);
    fade = heldfade(fade);
    if(radius < leastradius(flag) || (num < 10 && fade < 1)) return;
    // The floor is looked up once for the whole splash. Each particle keeps this height in val,
    // and motion calls collidefloor only once the particle has sunk below it.
    float h = r->collide ? p.z - raycube(p, vec(0, 0, -1), 8, RAY_CLIPMAT) + 1 : -1;
    int fmax = 3 * fade;
    loopi(num)
    {
        ivec off;
        if(!splashoffset(radius, flag, off)) continue;
        int f = fade;
        // Small splashes draw lives at random from 1 to 3 * fade; from 10 particles on, lives fall
        // evenly instead. With fade 100 and num 11 they run 300 for the first, 151 for the sixth
        // and 1 for the last. The product needs 64 bits because a large count times a long life
        // overflows an int.
        if(!regfade)
            f = num < 10 ? 1 + partrnd(fmax) : int(fmax - (long long)i * (fmax - 1) / (num - 1));
        // The offset serves as velocity, not position: all particles start at p and fly apart.
        particle *part = newparticle(p, vec(off.x, off.y, off.z), f, type, color, size, gravity);
        setparticleval(type, part, h);
        part->fastsplash = fastsplash;
        part->grow = grow;
    }
}

void regularsplash(int type, int color, int radius, int num, int fade, const vec &p, float size, int gravity, int delay,
                   bool regfade, int flag, int grow)
{
    // With a positive delay an open gate lets through one call in delay on average; zero or less
    // lets each one through.
    if(!emit_particles() || (delay > 0 && partrnd(delay) != 0)) return;
    splash(type, color, radius, num, fade, p, size, gravity, regfade, flag, false, grow);
}

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow)
{
    if(!canaddparticles()) return;
    splash(type, color, radius, num, fade, p, size, gravity, regfade, flag, fastsplash, grow);
}

void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow)
{
    if(!canaddparticles()) return;
    // Hovering splashes bypass both the emission gate and delay, and use the lower fountain of
    // flag 2.
    if(hover) splash(type, color, radius, num, fade, p, size, gravity, false, 2, false, grow);
    else regularsplash(type, color, radius, num, fade, p, size, gravity, delay, false, 0, grow);
}

namespace
{
    // A value from -r to just below r in steps of 1/8.
    float shaperand(int r) { return (partrnd(16 * r) - 8 * r) * 0.125f; }

    void shapeends(int shape, int r, const vec &p, vec &from, vec &to)
    {
        // The remainder by 3 picks the axes: 0 puts the shape in the x-y plane with z as its
        // normal n, 1 in y-z with x, 2 in z-x with y. The groups of three then choose the form.
        int a = shape % 3, b = (shape + 1) % 3, n = (shape + 2) % 3;
        if(shape < 12)
        {
            float angle = partrnd(1000) * 2 * M_PI / 1000;
            to = p;
            to[a] += r * sinf(angle);
            to[b] += r * cosf(angle);
            from = p;
            if(shape >= 3 && shape < 6)
            {
                // Shapes 3 to 5 are a cylinder wall with both ends on the circle. 0 to 2 run from
                // the centre to the circle, and 6 to 11 make a cone opening along n or against it.
                from = to;
                from[n] -= r;
                to[n] += r;
            }
            else if(shape >= 6 && shape < 9) to[n] += r;
            else if(shape >= 9) to[n] -= r;
        }
        else if(shape < 15)
        {
            // Shapes 12 to 14 fill a square column, each line running from r below p to r above it
            // along n.
            to = p;
            to[a] += shaperand(r);
            to[b] += shaperand(r);
            to[n] += r;
            from = to;
            from[n] -= 2 * r;
        }
        else if(shape < 21)
        {
            // Shapes 15 to 20 form a flat curtain, spread along one axis and r tall along n. Shape
            // 20, for instance, spreads along x and rises along y.
            int axis = shape < 18 ? a : b;
            from = p;
            from[axis] += shaperand(r);
            to = from;
            to[n] += r;
        }
        else
        {
            // Shapes from 21 up run from the centre to a sphere. Latitude is drawn evenly, so the
            // ends crowd towards the poles.
            float theta = (partrnd(1000) - 500) * M_PI / 1000, beta = partrnd(1000) * 2 * M_PI / 1000;
            to = vec(-sinf(beta) * cosf(theta), cosf(beta) * cosf(theta), sinf(theta)).mul(r).add(p);
            from = p;
        }
    }

    // Shapes thin out with distance from the camera, from a fifth of the
    // emitting distance on.
    bool tapered(const vec &e)
    {
        if(!camera1) return true;
        // Only horizontal distance counts. The chance falls with the square of k: at 0.6 of the
        // emitting distance k is 0.5, so about a quarter of the particles remain.
        float v = min(vec(e.x - camera1->o.x, e.y - camera1->o.y, 0).magnitude() / maxparticledistance, 1.0f);
        if(v <= 0.2f) return true;
        float k = 1 - (v - 0.2f) / 0.8f;
        return (randomMT() & 0xffff) <= k * k * 65535;
    }
}

void regularshape(int type, int radius, int color, int dir, int num, int fade, const vec &p, float size, int gravity)
{
    partrenderer *r = partof(type);
    if(!r || !emit_particles() || !finite(p) || !finite(size)) return;
    num = heldcount(num);
    radius = heldradius(radius);
    fade = heldfade(fade);
    if(num <= 0 || radius < 1 || fade < 1) return;
    // dir packs three things: the shape in the low five bits, 0x20 to reverse the direction and
    // 0x40 to thin out with distance. Thinning is off while seeding, so the box takes in the full
    // shape.
    bool segments = r->kind() == PT_TAPE || r->kind() == PT_LIGHTNING, inverse = dir & 0x20,
         taper = dir & 0x40 && !seedemitter;
    loopi(num)
    {
        vec from, to;
        shapeends(dir & 0x1f, radius, p, from, to);
        if(taper && !tapered(inverse ? to : from)) continue;
        int f = 1 + partrnd(3 * fade);
        if(segments)
        {
            if(inverse) swap(from, to);
            // Tapes and lightning take the far end of the segment where other kinds take a
            // velocity.
            newparticle(from, to, f, type, color, size, gravity);
            continue;
        }
        vec d = vec(to).sub(from);
        // A zero vector has no direction to normalize, so the particle goes up instead.
        if(d.iszero()) d = vec(0, 0, 1);
        // Under gravity and without fastsplash, motion divides by 5000, so a length of 200 carries
        // a particle 40 units in a second.
        d.normalize().mul(inverse ? -200 : 200);
        newparticle(inverse ? to : from, d, f, type, color, size, gravity);
    }
}

void regularflame(int type, const vec &p, float radius, float height, int color, int density, float scale, float speed,
                  float fade, int gravity)
{
    if(!emit_particles() || !partof(type) || !finite(p)) return;
    if(!finite(radius) || !finite(height) || !finite(scale) || !finite(speed) || !finite(fade)) return;
    density = heldcount(density);
    if(density <= 0) return;
    radius = clamp(radius, 0.0f, float(MAXRADIUS));
    height = clamp(height, 0.0f, float(MAXRADIUS));
    float size = scale * min(radius, height);
    vec v(0, 0, min(1.0f, height) * speed);
    // Taller flames live longer: height 10 with fade 600 gives lives from 1 to 6000. The lower
    // bound of 1 keeps the draw below valid for tiny or negative products.
    int life = int(clamp(height * fade, 1.0f, float(MAXFADE)));
    loopi(density)
    {
        vec s = p;
        // x and y are drawn separately, so flames start within a square, not a disc.
        s.x += rndscale(2 * radius) - radius;
        s.y += rndscale(2 * radius) - radius;
        newparticle(s, v, 1 + partrnd(life), type, color, size, gravity);
    }
}

void regular_particle_flame(int type, const vec &p, float radius, float height, int color, int density, float scale,
                            float speed, float fade, int gravity)
{
    if(!canaddparticles()) return;
    regularflame(type, p, radius, height, color, density, scale, speed, fade, gravity);
}

void particle_explodesplash(const vec &o, int fade, int type, int color, int size, int gravity, int num)
{
    // 22 selects the sphere, neither reversed nor thinned out. Going through regularshape means
    // that the emission gate applies here too.
    regularshape(type, 16, color, 22, num, fade, o, size, gravity);
}

void particle_trail(int type, int fade, const vec &s, const vec &e, int color, float size, int gravity, bool bubbles)
{
    if(!canaddparticles() || !partof(type) || !finite(s) || !finite(e) || !finite(size)) return;
    fade = heldfade(fade);
    vec v = vec(e).sub(s);
    // Held in floats first: a far end must not overflow the count.
    int steps = max(int(min(v.magnitude() * 2, float(maxtrail))), 1);
    // There are two steps per unit up to maxtrail, so a 10 unit trail gets 20 particles half a
    // unit apart. At least one step keeps the division valid when both ends coincide.
    v.div(steps);
    vec p = s;
    loopi(steps)
    {
        // Advancing first puts the last particle at e and none at s.
        p.add(v);
        vec d(partrnd(11) - 5, partrnd(11) - 5, partrnd(11) - 5);
        // Smoke turns to bubbles under water. With bubbles set, the parts of the trail outside
        // water get nothing.
        bool water = (lookupmaterial(p) & MATF_VOLUME) == MAT_WATER;
        if(water && (bubbles || type == PART_SMOKE))
            newparticle(p, d, 250 + partrnd(250), PART_BUBBLE, 0xFFFFFF, 0.1f, 500);
        else if(!bubbles && fade >= 1) newparticle(p, d, fade + partrnd(fade), type, color, size, gravity);
    }
}

namespace
{
    particle *newtext(const vec &s, int type, int fade, int color, float size, int gravity)
    {
        // Unlike newparticle this can return null, so both callers test the result before writing
        // to it.
        if(!canaddparticles() || !particletext || !partof(type) || !finite(s) || !finite(size)) return nullptr;
        if(camdist(s) > maxparticletextdistance) return nullptr;
        return newparticle(s, vec(0, 0, 1), fade, type, color, size, gravity);
    }

    // Only the text renderer reads a text, and only it frees a copy: any
    // other type keeps no pointer into the caller's string.
    bool holdstext(int type) { return parts[type]->kind() == PT_TEXT || parts[type]->kind() == PT_TEXTUP; }
}

void particle_text(const vec &s, const char *t, int type, int fade, int color, float size, int gravity)
{
    particle *p = newtext(s, type, fade, color, size, gravity);
    // The pointer itself is kept, so the string must outlive the particle; particle_textcopy is
    // for text that will not.
    if(p && holdstext(type)) p->text = t;
}

void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity)
{
    particle *p = newtext(s, type, fade, color, size, gravity);
    if(!p || !holdstext(type) || !t) return;
    // The scratch record of a refused particle must not hold a copy.
    if(seedemitter || fade + emitoffset < 0) return;
    p->text = newstring(t);
    // Marks the text as a copy that the particle owns, unlike the borrowed pointer of
    // particle_text.
    p->flags = 1;
}

void particle_meter(const vec &s, float val, int type, int fade, int color, int color2, float size)
{
    if(!canaddparticles() || !partof(type) || !finite(s) || !finite(size) || !finite(val)) return;
    // The value is a share from 0 to 1, stored as whole percent so that it fits a byte: 0.5
    // becomes 50.
    setmeter(type, newparticle(s, vec(0, 0, 1), fade, type, color, size, 0), color2, int(clamp(val, 0.0f, 1.0f) * 100));
}

void particle_flare(const vec &p, const vec &dest, int fade, int type, int color, float size, physent *owner, int grow)
{
    if(!canaddparticles() || !finite(p) || !finite(dest) || !finite(size)) return;
    // dest travels in the direction field, as the flare's far end. The type needs no check here
    // because newparticle's result can be written to even when nothing was created.
    particle *part = newparticle(p, dest, fade, type, color, size, 0);
    part->owner = owner;
    part->grow = grow;
    part->fastsplash = false;
}

void particle_flying_flare(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity)
{
    if(!finite(o) || !finite(d) || !finite(size)) return;
    newparticle(o, d, fade, type, color, size, gravity);
}

void particle_fireball(const vec &dest, float maxsize, int type, int fade, int color, float size)
{
    if(!canaddparticles() || !finite(dest) || !finite(maxsize) || !finite(size)) return;
    float growth = maxsize - size;
    // A negative fade asks for a life in step with the growth, 25 ms per unit: from size 4 to 40
    // takes 900 ms. A fireball that would shrink gets 0.
    if(fade < 0) fade = int(clamp(growth * 25, 0.0f, float(MAXFADE)));
    // val holds how much the fireball grows beyond its starting size, not the final size.
    setparticleval(type, newparticle(dest, vec(0, 0, 1), fade, type, color, size, 0), growth);
}
