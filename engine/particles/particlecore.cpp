// The table of particle renderers, the creation path every spawner goes
// through, the emission gate, and the budgets and resets of the whole set.
#include "particles.h"
#include "environment.h"
#include "lighting.h"
#include "renderpasses.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"

// Every renderer sits in one table indexed by particle type, and calls for the whole set loop over
// it. Spawners reach a renderer through newparticle, which either creates a particle or, while an
// emitter is being seeded, only reports its extent. advanceemitgate decides once a frame whether
// timed effects may emit, and emit_particles is how they ask. particleinit has to run before
// drawing, as it sets up the shaders and the renderers' budgets.
#define PARTS "data/textures/particles/"
#define ICONS "data/textures/icons/"

// The order must match the PART_ constants, as the type is the index. No entry may be missing: the
// loops below call through each pointer without a null test. The renderers are built during static
// initialisation, so they only note the texture name, and bindtex loads it later.
partrenderer *parts[MAXPARTYPES] =
{
    newquadrenderer("<grey>" PARTS "blood.png", PT_PART | PT_FLIP | PT_MOD | PT_RND4, 1),
    newtrailrenderer(PARTS "base.png", PT_TRAIL | PT_LERP),
    newquadrenderer("<grey>" PARTS "smoke.png", PT_PART | PT_FLIP | PT_LERP),
    newsoftquadrenderer("<grey>" PARTS "smoke.png", PT_PART | PT_FLIP | PT_LERP | PT_SOFT),
    newquadrenderer("<grey>" PARTS "steam.png", PT_PART | PT_FLIP),
    newquadrenderer("<grey>" PARTS "flames.png", PT_PART | PT_HFLIP | PT_RND4 | PT_GLARE),
    newquadrenderer(PARTS "ball1.png", PT_PART | PT_FEW | PT_GLARE),
    newquadrenderer(PARTS "ball2.png", PT_PART | PT_FEW | PT_GLARE),
    newquadrenderer(PARTS "ball3.png", PT_PART | PT_FEW | PT_GLARE),
    newtaperenderer(PARTS "flare.png", PT_TAPE | PT_GLARE),
    newlightningrenderer(),
    newfireballrenderer(PARTS "explosion.png"),
    newfireballrenderer("<mix:2,1,0>" PARTS "explosion.png"),
    newquadrenderer(PARTS "spark.png", PT_PART | PT_FLIP),
    newquadrenderer(PARTS "base.png", PT_PART | PT_GLARE | PT_FLIP),
    newquadrenderer(PARTS "muzzleflash1.jpg", PT_PART | PT_FEW | PT_FLIP | PT_TRACK),
    newquadrenderer(PARTS "muzzleflash2.jpg", PT_PART | PT_FEW | PT_FLIP | PT_TRACK),
    newquadrenderer(PARTS "muzzleflash3.jpg", PT_PART | PT_FEW | PT_FLIP | PT_TRACK),
    newquadrenderer(PARTS "muzzleflash4a.jpg", PT_PART | PT_FEW | PT_TRACK),
    newquadrenderer(PARTS "muzzleflash4b.jpg", PT_PART | PT_FEW | PT_TRACK),
    newquadrenderer(PARTS "beam.png", PT_PART | PT_FEW | PT_TRACK | PT_GLARE),
    newtextrenderer(PT_TEXT | PT_LERP),
    newmeterrenderer(PT_METER | PT_LERP),
    newmeterrenderer(PT_METERVS | PT_LERP),
    newflarerenderer("<grey>" PARTS "lensflares.png", 64),
    newquadrenderer(PARTS "flame1.png", PT_PART | PT_FLIP),
    newquadrenderer(PARTS "flame2.png", PT_PART | PT_FLIP),
    newquadrenderer(PARTS "flame3.png", PT_PART | PT_FLIP),
    newquadrenderer(PARTS "flame4.png", PT_PART | PT_FLIP),
    newquadrenderer(PARTS "snow.png", PT_PART | PT_FLIP | PT_GLARE),
    newtrailrenderer(PARTS "rain.png", PT_TRAIL | PT_LERP),
    newtrailrenderer(PARTS "flare.png", PT_TRAIL),
    newquadrenderer("<grey>" PARTS "glow.png", PT_PART),
    newquadrenderer("<grey>" PARTS "glow.png", PT_PART | PT_TRACK),
    newtaperenderer(PARTS "lightflare.png", PT_TAPE | PT_GLARE),
    newquadrenderer("<grey>" PARTS "bubble.jpg", PT_PART | PT_GLARE),
    newquadrenderer(PARTS "explode.jpg", PT_PART | PT_GLARE),
    newtaperenderer(PARTS "smoketrail.png", PT_TAPE | PT_GLARE),
    // The editor's icons cover what is behind them: added onto a brightly
    // lit wall they would vanish into its white.
    newquadrenderer(ICONS "edit_light.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_spotlight.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_envmap.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_sound.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_marker.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_mapmodel.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_particles.png", PT_PART | PT_LERP),
    newquadrenderer(ICONS "edit_generic.png", PT_PART | PT_LERP),
};

// Gives null for a type out of range, so callers with types from scripts or maps must test the
// result.
partrenderer *partof(int type) { return type >= 0 && type < MAXPARTYPES ? parts[type] : nullptr; }

Shader *particleshader = nullptr, *particlenotextureshader = nullptr;
// canemit is the gate for timed effects in this frame. canstep lets the list renderers drop their
// short-lived particles. regenemitters asks updateparticles to rebuild the emitters.
bool canemit = false, canstep = false, regenemitters = false;
// emitoffset is 0 in normal running and a negative number of milliseconds while missed emissions
// are replayed.
int lastemitframe = 0, emitoffset = 0, addedparticles = 0;
// Set only while seedparticles runs an emitter; as long as it is, newparticle creates nothing.
particleemitter *seedemitter = nullptr;
vector<particleemitter> emitters;

// Changing a budget runs particleinit again, which passes the new limits to the renderers.
VARFP(maxparticles, 10, 4000, 40000, particleinit());
VARFP(fewparticles, 10, 100, 40000, particleinit());
VARP(emitmillis, 1, 17, 1000);
VAR(debugparticles, 0, 0, 1);
VARP(maxparticledistance, 256, 1024, 4096);
VARP(maxtrail, 1, 500, 10000);
VARP(particletext, 0, 1, 1);
VARP(maxparticletextdistance, 0, 128, 10000);
FVARFP(editpartsize, 0.0f, 2.0f, 100.0f, particleinit());
// Kept for configurations that set it; nothing reads it.
VARP(particlesize, 20, 100, 500);

void particleinit()
{
    if(!particleshader) particleshader = lookupshaderbyname("particle");
    if(!particlenotextureshader) particlenotextureshader = lookupshaderbyname("particlenotexture");
    // Types marked PT_FEW never get more than the general budget: with fewparticles at 100 and
    // maxparticles at 50, both get 50.
    int few = min(fewparticles, maxparticles);
    loopi(MAXPARTYPES) parts[i]->init(parts[i]->type & PT_FEW ? few : maxparticles);
}

void clearparticles()
{
    loopi(MAXPARTYPES) parts[i]->reset();
    // Also drops the emitters and has them rebuilt at the next update.
    clearparticleemitters();
}

void cleanupparticles()
{
    loopi(MAXPARTYPES) parts[i]->cleanup();
}

void removetrackedparticles(physent *owner)
{
    loopi(MAXPARTYPES) parts[i]->resettracked(owner);
}

bool canaddparticles() { return !renderedgame && !shadowmapping; }

bool emit_particles()
{
    if(reflecting || refracting) return false;
    // A replay passes even with the gate shut, since its emissions belong to earlier moments.
    return canemit || emitoffset;
}

void advanceemitgate()
{
    if(lastmillis - lastemitframe >= emitmillis)
    {
        canemit = true;
        // Rounded down to a multiple of emitmillis so that the rhythm does not drift with the
        // frame rate: at 1010 ms with a period of 17 it becomes 1003, and the gate opens next from
        // 1020. A long frame still opens it only once.
        lastemitframe = lastmillis - (lastmillis % emitmillis);
    }
    else canemit = false;
}

// Takes empty and negative ranges, for which it gives 0; otherwise the result is 0..n - 1.
int partrnd(int n) { return n > 0 ? rnd(n) : 0; }

particle *newparticle(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity, int grow)
{
    // Handed out whenever no particle was made, so callers may write to the result without a null
    // test. It is shared, so nothing read from it means anything.
    static particle scratch;
    partrenderer *r = partof(type);
    if(!r) return &scratch;
    if(seedemitter)
    {
        // The renderer widens the emitter's bounds and lifetime instead of storing a particle.
        r->seedemitter(*seedemitter, o, d, fade, size, gravity);
        return &scratch;
    }
    // Back-dated past its whole life: with a fade of 100 and an offset of -150 it would have died
    // 50 ms ago.
    if(fade + emitoffset < 0) return &scratch;
    addedparticles++;
    particle *p = r->addpart(o, d, fade, color, size, gravity, grow);
    // Some renderers, such as the one for lens flares, take no particles this way and return null.
    return p ? p : &scratch;
}

void setparticleval(int type, particle *p, float val)
{
    partrenderer *r = partof(type);
    if(r && !(r->type & PT_TRACK)) p->val = val;
}

void setmeter(int type, particle *p, int color2, int progress)
{
    partrenderer *r = partof(type);
    // Other kinds are left untouched, so a wrong type does no more than lose the meter's values.
    if(!r || (r->kind() != PT_METER && r->kind() != PT_METERVS)) return;
    p->color2[0] = (color2 >> 16) & 0xff;
    p->color2[1] = (color2 >> 8) & 0xff;
    p->color2[2] = color2 & 0xff;
    p->progress = clamp(progress, 0, 100);
}

bool partrenderer::bindtex()
{
    if(!texname) return false;
    // Loaded at first use, when a GL context exists. After a failed load tex stays null, and the
    // next call tries again.
    if(!tex) tex = textureload(texname, texclamp);
    if(tex) glBindTexture(GL_TEXTURE_2D, tex->id);
    return tex != nullptr;
}
