// Batched model drawing: the instances a pass collects, drawn model by
// model (ghosts, then the opaque ones grouped by their occlusion queries,
// then the transparent ones far to near), the brackets of an octree node's
// query around its map models, and the box queries of hidden entities.
#include "modelbatch.h"
#include "animmodel.h"
#include "environment.h"
#include "lighting.h"
#include "localplayer.h"
#include "ragdoll.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"

// Gathers the model instances of a pass and draws them together when it ends. startmodelbatches
// opens a pass by setting numbatches to zero, addbatchedmodel hands out the batch that takes a
// model's instances, and endmodelbatches draws them and sets numbatches back to -1. Between those
// calls, startmodelquery and endmodelquery mark the instances of one octree node, and
// endmodelquery may draw them early to keep its query in one piece. An instance refers to its
// attachments by index into modelattached, so that list may only shrink past instances already
// drawn.
VAR(modeltweaks, 0, 0, 1);
FVAR(tweakmodelspec, 0, 1, 100);
FVAR(tweakmodelambient, 0, 1, 100);
FVAR(tweakmodelglow, 0, 1, 100);
FVAR(tweakmodelglowdelta, 0, 1, 100);
FVAR(tweakmodelglowpulse, 0, 1, 100);
FVAR(tweakmodelspecglare, 0, 1, 100);
FVAR(tweakmodelglowglare, 0, 1, 100);
FVARR(tweakmodelscale, 0.001f, 1, 100);

int numbatches = -1;
vector<modelattach> modelattached;
occludequery *modelquery = nullptr;

namespace
{
    // Holds the batches of this pass first; entries from numbatches on are left from larger passes
    // and wait for reuse.
    vector<modelbatch *> batches;

    struct transparentmodel
    {
        model *m;
        batchedmodel *batched;
        float dist;
    };

    // Switches the open query to q, closing the one open before.
    void switchquery(occludequery *&open, occludequery *q)
    {
        if(open == q) return;
        if(open)
        {
            // The old query has to end before the next starts, as OpenGL allows one active query
            // per target.
            endquery(open);
            if(ati_oq_bug) glFlush();
        }
        open = q;
        if(open) startquery(open);
    }

    // A ragdoll's body can lie away from the entity's position, so blobs and distance sorting use
    // its centre; the draw itself is still given b.pos.
    vec batchpos(const batchedmodel &b) { return b.d && b.d->ragdoll ? b.d->ragdoll->center : b.pos; }

    int sorttransparent(const transparentmodel *x, const transparentmodel *y)
    {
        if(x->dist > y->dist) return -1;
        if(x->dist < y->dist) return 1;
        return 0;
    }
}

modelbatch *addbatchedmodel(model *m)
{
    // m->batch is not reset between passes, so an old index counts only if it lies below
    // numbatches and that batch still names this model.
    if(m->batch >= 0 && m->batch < numbatches && batches[m->batch]->m == m) return batches[m->batch];
    modelbatch *b;
    if(batches.inrange(numbatches))
    {
        b = batches[numbatches];
        // Emptying the old batch drops the instances of an earlier pass, which nothing else
        // clears.
        b->batched.shrink(0);
    }
    else b = batches.add(new modelbatch);
    b->m = m;
    b->flags = 0;
    m->batch = numbatches++;
    return b;
}

void renderbatchedmodel(model *m, batchedmodel &b)
{
    modelattach *a = b.attached >= 0 ? &modelattached[b.attached] : nullptr;
    int anim = b.anim;
    if(shadowmapping)
    {
        anim |= ANIM_NOSKIN;
        // In a shadow pass the instance's opacity becomes the strength of its shadow.
        if(renderpath != R_FIXEDFUNCTION) setenvparamf("shadowintensity", SHPARAM_VERTEX, 1, b.transparent);
    }
    else
    {
        if(b.flags & MDL_FULLBRIGHT) anim |= ANIM_FULLBRIGHT;
        if(b.flags & MDL_GHOST) anim |= ANIM_GHOST;
    }
    if(modeltweaks)
    {
        m->setambient(b.d ? tweakmodelambient / 10 : tweakmodelambient);
        m->setglow(tweakmodelglow, tweakmodelglowdelta, tweakmodelglowpulse);
        m->setspec(tweakmodelspec);
        m->setglare(tweakmodelspecglare, tweakmodelglowglare);
    }
    m->render(anim, b.basetime, b.basetime2, b.pos, b.yaw, b.pitch, b.d, a, b.color, b.dir, b.transparent);
}

void clearmodelbatches()
{
    if(numbatches < 0) batches.deletecontents();
}

void startmodelbatches()
{
    numbatches = 0;
    modelattached.shrink(0);
}

static void renderghosts(modelbatch &b)
{
    bool rendered = false;
    loopv(b.batched)
    {
        batchedmodel &bm = b.batched[i];
        if(!(bm.flags & MDL_GHOST) || bm.flags & MDL_CULL_VFC || bm.query) continue;
        if(!rendered)
        {
            b.m->startrender();
            rendered = true;
        }
        renderbatchedmodel(b.m, bm);
    }
    if(rendered) b.m->endrender();
}

// The blob shadows of a batch's instances that asked for one.
static void renderbatchblobs(modelbatch &b)
{
    model &m = *b.m;
    // Fills the same cached frame-0 box that meshbox uses, if no one has yet. The extension is
    // added outside the cache: half-sizes 4 and 3 with extensions 1 and 0 give rb = 5, used for
    // instances without an entity.
    if(m.bbradius.iszero()) m.calcbb(0, m.bbcenter, m.bbradius);
    float rb = max(m.bbradius.x + m.bbextend.x, m.bbradius.y + m.bbextend.y);
    loopv(b.batched)
    {
        const batchedmodel &bm = b.batched[i];
        if(!(bm.flags & (MDL_SHADOW | MDL_DYNSHADOW))) continue;
        renderblob(bm.flags & MDL_DYNSHADOW ? BLOB_DYNAMIC : BLOB_STATIC, batchpos(bm), bm.d ? bm.d->radius : rb, bm.transparent);
    }
    flushblobs();
}

void endmodelbatches()
{
    vector<transparentmodel> transparent;
    loopi(numbatches)
    {
        modelbatch &b = *batches[i];
        if(b.batched.empty()) continue;
        if(b.flags & (MDL_SHADOW | MDL_DYNSHADOW)) renderbatchblobs(b);
        if(b.flags & MDL_GHOST) renderghosts(b);
        bool rendered = false;
        occludequery *open = nullptr;
        loopvj(b.batched)
        {
            batchedmodel &bm = b.batched[j];
            if(bm.flags & (MDL_CULL_VFC | MDL_GHOST)) continue;
            switchquery(open, bm.query);
            // Transparent instances wait for the sorted pass if they have no query or one owned by
            // their own entity. Under any other query, such as a node's, they are drawn here so
            // that the query stays in one bracket. Shadow maps need no blending order, so nothing
            // waits there.
            if(bm.transparent < 1 && (!open || open->owner == bm.d) && !shadowmapping)
            {
                transparentmodel &tm = transparent.add();
                tm.m = b.m;
                // This pointer into the batch stays valid because no instance is added or removed
                // before the sorted pass below.
                tm.batched = &bm;
                tm.dist = camera1 ? camera1->o.dist(batchpos(bm)) : 0;
                continue;
            }
            if(!rendered)
            {
                b.m->startrender();
                rendered = true;
            }
            renderbatchedmodel(b.m, bm);
        }
        switchquery(open, nullptr);
        if(rendered) b.m->endrender();
    }
    if(transparent.length())
    {
        // Blending needs the farthest drawn first, across all models. Neighbours of one model
        // share a bracket: the order A, A, B, A gives three startrender and endrender pairs.
        transparent.sort(sorttransparent);
        model *lastmodel = nullptr;
        occludequery *open = nullptr;
        loopv(transparent)
        {
            transparentmodel &tm = transparent[i];
            if(tm.m != lastmodel)
            {
                if(lastmodel) lastmodel->endrender();
                (lastmodel = tm.m)->startrender();
            }
            switchquery(open, tm.batched->query);
            renderbatchedmodel(tm.m, *tm.batched);
        }
        switchquery(open, nullptr);
        if(lastmodel) lastmodel->endrender();
    }
    numbatches = -1;
}

void startmodelquery(occludequery *query) { modelquery = query; }

// Looks at the last instance only, so a node's instances must be the latest added to each batch
// they are in.
static bool carriesquery(modelbatch &b) { return b.batched.length() && b.batched.last().query == modelquery; }

void endmodelquery()
{
    if(!modelquery) return;
    int carrying = 0;
    loopi(max(numbatches, 0)) if(carriesquery(*batches[i])) carrying++;
    // With one batch carrying the query, its instances stay and endmodelbatches opens the query
    // around them. With none, nothing was drawn under it, so its fragment count is set to zero.
    if(carrying <= 1)
    {
        if(!carrying) modelquery->fragments = 0;
        modelquery = nullptr;
        return;
    }
    int minattached = modelattached.length();
    // Several batches would start and end the same query once per model, each start discarding the
    // earlier count. Their instances are therefore drawn now, under one bracket.
    startquery(modelquery);
    loopi(numbatches)
    {
        modelbatch &b = *batches[i];
        if(!carriesquery(b)) continue;
        b.m->startrender();
        while(b.batched.length() && b.batched.last().query == modelquery)
        {
            // Copied out, since the instance leaves the batch here; endmodelbatches then can't
            // draw it a second time.
            batchedmodel bm = b.batched.pop();
            if(bm.attached >= 0) minattached = min(minattached, bm.attached);
            renderbatchedmodel(b.m, bm);
        }
        b.m->endrender();
    }
    endquery(modelquery);
    if(ati_oq_bug) glFlush();
    modelquery = nullptr;
    // Drops the attachment lists of the instances just drawn, which lie at the end of
    // modelattached. If it holds 12 entries and the popped instances start at 8 and 5, it shrinks
    // to 5.
    modelattached.shrink(minattached);
}

void rendermodelquery(model *m, dynent *d, const vec &center, float radius)
{
    if(!camera1) return;
    // With the camera in the box or within one unit of it, the near plane could clip the faces
    // away and make a visible entity count as hidden, so no query is made.
    if(fabs(camera1->o.x - center.x) < radius + 1 && fabs(camera1->o.y - center.y) < radius + 1 &&
       fabs(camera1->o.z - center.z) < radius + 1)
    {
        d->query = nullptr;
        return;
    }
    d->query = newquery(d);
    if(!d->query) return;
    if(nocolorshader && renderpath != R_FIXEDFUNCTION) nocolorshader->set();
    // The box should only be counted, not seen, so colour and depth writes are off until the query
    // has ended.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    startquery(d->query);
    // One is added to the side to make up for rounding the corner to whole units: centre 10 and
    // radius 4 give a box from 6 to 15.
    int r = boundedint(radius * 2) + 1;
    drawbb(ivec(boundedint(center.x - radius), boundedint(center.y - radius), boundedint(center.z - radius)), ivec(r, r, r),
           camera1->o);
    endquery(d->query);
    if(ati_oq_bug) glFlush();
    // Alpha writes stay off while fading, so the mask is not simply set back to all true.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, fading ? GL_FALSE : GL_TRUE);
    glDepthMask(GL_TRUE);
}
