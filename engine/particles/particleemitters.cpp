// The map's particle entities: one emitter each, seeded when the map loads
// so that it knows how far its particles reach and how long they live,
// culled while out of view and caught up when it comes back.
#include "particles.h"
#include "editor.h"
#include "entities.h"
#include "environment.h"
#include "localplayer.h"
#include "physics.h"
#include "pvsview.h"
#include "rendercull.h"

// Each emitter runs makeparticles on its entity, and the same code serves three purposes. In
// seedparticles it only measures, as seedemitter is set; in runemitters it creates this frame's
// particles; in replay it creates back-dated ones through emitoffset. The bounds found by seeding
// decide whether an emitter is culled, and lastemit and lastcull tell how much it missed.
// updateparticles drives all this once a frame.
VARP(showparticles, 0, 1, 1);
VAR(cullparticles, 0, 1, 1);
VAR(replayparticles, 0, 1, 1);
// Named after the call it drives, kept in seedmillis.
int &seedmillis = *var::regivar("seedparticles", 0, 3000, 10000, nullptr, nullptr, 0, __FILE__, __LINE__);
VAR(dbgpcull, 0, 0, 1);
VAR(dbgpseed, 0, 0, 1);

void particleemitter::extendbb(const vec &o, float size)
{
    bbmin.min(vec(o).sub(size));
    bbmax.max(vec(o).add(size));
}

// Widens the height only, for particles that rise or fall from a place already inside the box.
void particleemitter::extendbb(float z, float size)
{
    bbmin.z = min(bbmin.z, z - size);
    bbmax.z = max(bbmax.z, z + size);
}

// Call it once the box is complete, as culling reads these derived values and not the box itself.
void particleemitter::finalize()
{
    center = vec(bbmin).add(bbmax).mul(0.5f);
    radius = bbmin.dist(bbmax) / 2;
    // Rounds outwards so that the whole-number box never cuts the real one: 1.5 to 3.2 becomes
    // origin 1 and size 3. floor also handles negatives, where a plain cast would move -1.5
    // inwards to -1.
    bborigin = ivec(int(floor(bbmin.x)), int(floor(bbmin.y)), int(floor(bbmin.z)));
    bbsize = ivec(int(ceil(bbmax.x)), int(ceil(bbmax.y)), int(ceil(bbmax.z))).sub(bborigin);
}

void clearparticleemitters()
{
    emitters.setsize(0);
    regenemitters = true;
}

// Emitters point to their entities, so the list is rebuilt from scratch rather than patched.
static void addparticleemitters()
{
    emitters.setsize(0);
    loopv(entities::storage)
    {
        extentity *e = entities::storage[i];
        if(e && e->type == ET_PARTICLES) emitters.add(particleemitter(e));
    }
    regenemitters = false;
}

namespace
{
    // 0xRGB widened to bytes, each digit n to n * 16 + 15.
    int colorfromattr(int attr)
    {
        // 0x93A becomes 0x9030A0, then 0x9F3FAF. An attribute of 0 therefore gives a very dark
        // grey, not black.
        return (((attr & 0xf) << 4) | ((attr & 0xf0) << 8) | ((attr & 0xf00) << 12)) + 0x0f0f0f;
    }

    // A point dist along one of the six axis directions; any attribute
    // value, negative ones too, picks one of them.
    vec offsetvec(vec o, int dir, int dist)
    {
        // Directions 0, 1 and 2 are up, +x and +y, and 3, 4 and 5 their opposites. The second
        // remainder lifts negatives: -1 becomes 5.
        int d = ((dir % 6) + 6) % 6;
        o[(d + 2) % 3] += d <= 2 ? dist : -dist;
        return o;
    }

    float glint() { return rndscale(5); }

    bool seen(const vec &o)
    {
        vec hit;
        return camera1 && raycubelos(o, camera1->o, hit);
    }

    void glow(const vec &g, int color, float size)
    {
        // Lives for one frame and is made anew in each, so it vanishes as soon as the line of
        // sight is blocked.
        if(seen(g)) particle_flare(g, g, 1, PART_GLOW, color, size, nullptr, 0);
    }

    void unknowneffect(extentity &e)
    {
        // In edit mode the entity already shows its icon and name.
        if(editmode) return;
        defformatstring(text)("particles %d?", e.attr1);
        particle_textcopy(e.o, text, PART_TEXT, 1, 0x6496FF, 2.0f, 0);
    }

    // A streak, lightning, steam or water line along a direction, or a shape.
    void directed(extentity &e, int type, float size, int gravity)
    {
        int color = colorfromattr(e.attr4);
        // From 256 up the low byte is a shape for regularshape: 259 means shape 3. Below that the
        // attribute is a direction for offsetvec.
        if(e.attr2 >= 256)
        {
            regularshape(type, max(1 + e.attr3, 1), color, e.attr2 & 0xff, 5, 200, e.o, size, gravity);
            return;
        }
        newparticle(e.o, offsetvec(e.o, e.attr2, max(1 + e.attr3, 0)), 1, type, color, size, gravity);
    }

    void meter(extentity &e, int type)
    {
        setmeter(type, newparticle(e.o, vec(0, 0, 1), 1, type, colorfromattr(e.attr3), 2.0f, 0), colorfromattr(e.attr4), e.attr2);
    }

    void fire(extentity &e)
    {
        // Attributes are hundredths of a unit: 150 is 1.5. With both at 0 the radius is 1.5 and
        // the height a third of it, 0.5; the smoke then starts 2 units up.
        float radius = e.attr2 ? e.attr2 / 100.0f : 1.5f, height = e.attr3 ? e.attr3 / 100.0f : radius / 3;
        int color = e.attr4 ? colorfromattr(e.attr4) : 0x903020;
        regularflame(PART_FLAME, e.o, radius, height, color, 3, 2.0f, 200, 600, -15);
        regularflame(PART_SMOKE, vec(e.o).add(vec(0, 0, 4 * min(radius, height))), radius, height, 0x303020, 1, 4.0f,
                     100, 2000, -20);
        glow(vec(e.o).add(vec(0, 0, e.attr3 / 14)), 0x903020, radius * 8 + glint());
    }

    int fountaincolor()
    {
        const bvec &c = watercolor;
        return (c.x << 16) | (c.y << 8) | c.z;
    }
}

void makeparticles(extentity &e)
{
    switch(e.attr1)
    {
        case 0: fire(e); break;
        case 1:
            // The source jumps 0 to 9 units along the chosen direction at each call, which breaks
            // up the stream.
            regularsplash(PART_STEAM, 0x897661, 50, 1, 200, offsetvec(e.o, e.attr2, partrnd(10)), 2.4f, -20, 0, false, 0, 0);
            break;
        case 2:
            regularsplash(PART_WATER, fountaincolor(), 150, 4, 200, offsetvec(e.o, e.attr2, partrnd(10)), 0.6f, 2, 0, false, 0, 0);
            break;
        // Setting val straight on the result works because newparticle never returns null.
        case 3: newparticle(e.o, vec(0, 0, 1), 1, PART_EXPLOSION, colorfromattr(e.attr3), 4.0f, 0)->val = 1 + e.attr2; break;
        case 4: directed(e, PART_STREAK, 0.28f, 0); break;
        case 5: meter(e, PART_METER); break;
        case 6: meter(e, PART_METER_VS); break;
        case 7: directed(e, PART_LIGHTNING, 1.0f, 0); break;
        case 9: directed(e, PART_STEAM, 2.4f, -20); break;
        case 10: directed(e, PART_WATER, 0.6f, 2); break;
        case 11:
            regularflame(PART_FLAME, e.o, e.attr2 / 100.0f, e.attr3 / 100.0f, colorfromattr(e.attr4), 3, 2.0f, 200, 600, -15);
            glow(vec(e.o).add(vec(0, 0, e.attr3 / 14)), colorfromattr(e.attr4),
                 (e.attr2 ? e.attr2 / 100.0f : 1.5f) * 8 + glint());
            break;
        case 12:
            regularflame(PART_SMOKE, e.o, e.attr2 / 100.0f, e.attr3 / 100.0f, colorfromattr(e.attr4), 1, 4.0f, 100, 2000, -20);
            break;
        case 32: case 33: case 34: case 35:
            // The low bits of the type are flags: 33 sparkles, 34 is a sun, 35 is both and 32
            // neither.
            addflare(e.o, e.attr2 & 0xff, e.attr3 & 0xff, e.attr4 & 0xff, e.attr1 & 2, e.attr1 & 1);
            break;
        case 79: glow(e.o, colorfromattr(e.attr2), e.attr3 + (e.attr4 ? glint() : 0)); break;
        default: unknowneffect(e); break;
    }
}

void seedparticles()
{
    renderprogress(0, "seeding particles");
    addparticleemitters();
    // Opened by hand, as the gate would otherwise hold back timed effects while measuring.
    canemit = true;
    // With the defaults the step is min(17, 300) = 17, which makes 177 runs for 3000 ms. The lower
    // limit of 1 keeps the loop moving when seedmillis is under 10.
    int step = max(min(int(emitmillis), seedmillis / 10), 1);
    loopv(emitters)
    {
        particleemitter &pe = emitters[i];
        seedemitter = &pe;
        for(int t = 0; t < seedmillis; t += step) makeparticles(*pe.ent);
        seedemitter = nullptr;
        // Dated before time 0, so that an emitter culled from the start still has a past to
        // replay.
        pe.lastemit = -seedmillis;
        pe.finalize();
        if(dbgpseed) conoutf(CON_DEBUG, "radius: %f, maxfade: %d", pe.radius, pe.maxfade);
    }
}

namespace
{
    // Missed emissions of an emitter that was culled, back-dated so that it
    // comes back with the particles it would have had.
    int replay(particleemitter &pe)
    {
        // Nothing was missed unless the emitter was culled after it last emitted, and one-frame
        // effects leave nothing to catch up on.
        if(!replayparticles || pe.maxfade <= 5 || pe.lastcull <= pe.lastemit) return 0;
        int n = 0;
        // emitoffset is the loop variable because newparticle and the renderers read it. Last
        // emitted at 1000, now 2000, with a maxfade of 600 and a period of 17: it starts at
        // max(-983, -600) = -600 and makes 36 runs. Older particles would be dead by now.
        for(emitoffset = max(pe.lastemit + emitmillis - lastmillis, -pe.maxfade); emitoffset < 0; emitoffset += emitmillis)
        {
            makeparticles(*pe.ent);
            n++;
        }
        // The loop can end above 0, which would date new particles into the future and hold
        // emit_particles open.
        emitoffset = 0;
        return n;
    }

    bool culled(const particleemitter &pe)
    {
        return cullparticles && pe.maxfade >= 0 &&
               (isfoggedsphere(pe.radius, pe.center) || pvsoccluded(pe.bborigin, pe.bbsize));
    }

    void runemitters()
    {
        addedparticles = 0;
        int emitted = 0, replayed = 0;
        loopv(emitters)
        {
            particleemitter &pe = emitters[i];
            if(!camera1 || camera1->o.dist(pe.ent->o) > maxparticledistance)
            {
                // Distance counts as having emitted, so coming closer sets off no replay, unlike a
                // return from culling.
                pe.lastemit = lastmillis;
                continue;
            }
            if(culled(pe))
            {
                // lastemit stays as it was, since the gap up to now is what replay fills.
                pe.lastcull = lastmillis;
                continue;
            }
            makeparticles(*pe.ent);
            emitted++;
            // Must come before lastemit is set, or there would be no gap left to see.
            replayed += replay(pe);
            pe.lastemit = lastmillis;
        }
        if(dbgpcull && addedparticles && (canemit || replayed))
            conoutf(CON_DEBUG, "%d emitters, %d particles", emitted, addedparticles);
    }
}

void updateparticles()
{
    if(regenemitters) addparticleemitters();
    // The gate has to be set before the emitters run, as their timed effects ask for it.
    advanceemitgate();
    // Empties the flare list, so it must come before runemitters, whose flare entities append to
    // it.
    makelightflares();
    if(!editmode || showparticles) runemitters();
    if(editmode) showentityicons();
}

// Writes an entity as text with its colour attributes as three hex digits, the form colorfromattr
// takes. Where the colours sit depends on the type, hence the separate formats. For other types it
// returns false and leaves buf untouched.
bool printparticles(extentity &e, char *buf, int len)
{
    const char *name = entities::getname(e.type);
    switch(e.attr1)
    {
        case 0: case 4: case 7: case 8: case 9: case 10: case 11: case 12:
            stringformatter(buf, len)("%s %d %d %d 0x%.3hX %d", name, e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
            return true;
        case 3:
            stringformatter(buf, len)("%s %d %d 0x%.3hX %d %d", name, e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
            return true;
        case 5: case 6:
            stringformatter(buf, len)("%s %d %d 0x%.3hX 0x%.3hX %d", name, e.attr1, e.attr2, e.attr3, e.attr4, e.attr5);
            return true;
        default: return false;
    }
}
