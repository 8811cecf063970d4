// Blob shadows: soft dark spots laid on the world under models. A blob is
// cut from the world faces once and kept in fixed rings, overwritten oldest
// first; a cache of plain pointers, checked on use, lets a model that does
// not move cost only a lookup and a draw.
#include "blob.h"
#include "environment.h"
#include "glcaps.h"
#include "lighting.h"
#include "rendercull.h"
#include "renderva.h"
#include "shader.h"
#include "texture.h"

#include <cstring>

// Draws a soft shadow under a point by cutting the world faces near it into textured triangle
// fans. renderblob looks position and radius up in a cache; on a miss addblob opens a record and
// walks the world, and the cut polygons come back through addtris into rings of records, vertices
// and indices. Room is made by releasing the oldest records, so a cached pointer can outlive its
// blob and must pass the millis, position and radius test before use. GL state set by the first
// draw stays on until flushblobs.
int &showblobs = *var::regivar("blobs", 0, 1, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
// The settings from here to blobmargin are baked into stored vertices and alphas, so a change
// moves lastreset forward and makes each cached blob fail its next lookup and be cut again.
VARFP(blobintensity, 0, 60, 100, resetblobs());
VARFP(blobheight, 1, 32, 128, resetblobs());
VARFP(blobfadelow, 1, 8, 32, resetblobs());
VARFP(blobfadehigh, 1, 8, 32, resetblobs());
VARFP(blobmargin, 0, 1, 16, resetblobs());
VAR(dbgblob, 0, 0, 1);
VARFP(blobstattris, 128, 4096, 65536, initblobs(BLOB_STATIC));
VARFP(blobdyntris, 128, 4096, 65536, initblobs(BLOB_DYNAMIC));

int blobrenderer::lastreset = 0;
blobrenderer *blobrenderer::lastrender = nullptr;

blobrenderer &blobrendererof(int type)
{
    static blobrenderer renderers[2] = { blobrenderer("<grey>data/textures/particles/blob.png"),
                                         blobrenderer("<grey>data/textures/particles/blob.png") };
    return renderers[type == BLOB_DYNAMIC ? 1 : 0];
}

void blobrenderer::init(int tris)
{
    // The cache points into blobs, so the two are dropped together. With tris at 0 the renderer is
    // left empty.
    delete[] cache;
    cache = nullptr;
    cachesize = 0;
    delete[] blobs;
    blobs = nullptr;
    maxblobs = startblob = endblob = 0;
    delete[] verts;
    verts = nullptr;
    maxverts = startvert = endvert = availverts = 0;
    delete[] indexes;
    indexes = nullptr;
    maxindexes = startindex = endindex = availindexes = 0;
    lastblob = nullptr;
    if(!tris) return;
    cachesize = tris / 2;
    cache = new blobinfo *[cachesize]();
    maxblobs = tris / 2;
    blobs = new blobinfo[maxblobs]();
    maxindexes = 3 * tris + 3;
    availindexes = 3 * tris;
    indexes = new ushort[maxindexes];
    // Indices and the vertex bounds in a record are 16 bits wide, and endvert may equal maxverts,
    // hence the cap at 65535. 4096 triangles give 6145 vertices, 6144 of them available.
    maxverts = min(3 * tris / 2 + 1, 65535);
    availverts = maxverts - 1;
    verts = new blobvert[maxverts];
}

// Releases the oldest record and returns its vertices and indices to the pool. False means the
// oldest is the record being written, so nothing more can be given up and addtris has to stop.
bool blobrenderer::freeblob()
{
    blobinfo &b = blobs[startblob];
    if(&b == lastblob) return false;
    if(++startblob >= maxblobs) startblob = 0;
    startvert = b.endvert;
    if(startvert >= maxverts) startvert = 0;
    availverts += b.endvert - b.startvert;
    startindex = b.endindex;
    if(startindex >= maxindexes) startindex = 0;
    availindexes += b.endindex - b.startindex;
    // Zero is never above lastreset, so a cache slot still pointing here fails the test in
    // renderblob.
    b.millis = 0;
    return true;
}

blobinfo &blobrenderer::newblob(const vec &o, float radius)
{
    blobinfo &b = blobs[endblob];
    int next = endblob + 1;
    if(next >= maxblobs) next = 0;
    if(next == startblob)
    {
        // freeblob refuses to release lastblob, so that moves to the new record before the oldest
        // one is released.
        lastblob = &b;
        freeblob();
    }
    endblob = next;
    b.o = o;
    b.radius = radius;
    b.millis = totalmillis;
    b.startindex = b.endindex = endindex;
    b.startvert = b.endvert = endvert;
    lastblob = &b;
    return b;
}

void blobrenderer::dupblob()
{
    // An empty record is simply moved to the current write positions instead of using up another
    // one.
    if(lastblob->startvert >= lastblob->endvert)
    {
        lastblob->startindex = lastblob->endindex = endindex;
        lastblob->startvert = lastblob->endvert = endvert;
        return;
    }
    blobinfo &b = newblob(lastblob->o, lastblob->radius);
    // Marks a continuation: eachrecord runs on from the head through records with negative millis.
    b.millis = -1;
}

uchar blobrenderer::heightalpha(float z, float minz, float maxz) const
{
    // With intensity 60, fade 1 and blobfadelow 8 the full alpha is 153 and the slope 19.125 per
    // unit, so a vertex 4 above minz gets 76.
    if(z < minz + blobfadelow) return uchar((z - minz) * blobalphalow);
    if(z > maxz - blobfadehigh) return uchar((maxz - z) * blobalphahigh);
    return blobalpha;
}

int blobrenderer::addvert(const vec &pos)
{
    blobvert &v = verts[endvert];
    v.pos = pos;
    v.u = (pos.x - blobmin.x) / (blobmax.x - blobmin.x);
    v.v = (pos.y - blobmin.y) / (blobmax.y - blobmin.y);
    v.color = bvec(255, 255, 255);
    v.alpha = heightalpha(pos.z, blobmin.z, blobmax.z);
    return endvert++;
}

void blobrenderer::addtris(const vec *v, int numv)
{
    // A record covers one unbroken run of each ring. After a wrap the write position no longer
    // matches the record's end, so a new record is needed.
    if(endvert != int(lastblob->endvert) || endindex != int(lastblob->endindex)) dupblob();
    for(const vec *cur = &v[2], *end = &v[numv];;)
    {
        // A fan of n triangles takes n + 2 vertices, so this is how many triangles still fit
        // before the end of the ring.
        int limit = maxverts - endvert - 2;
        if(limit <= 0)
        {
            // Fewer than three slots at the end of the ring: they go with
            // the record before the wrap and the fan goes on at 0.
            while(availverts < limit + 2) if(!freeblob()) return;
            availverts -= limit + 2;
            lastblob->endvert = maxverts;
            endvert = 0;
            dupblob();
            limit = maxverts - 2;
        }
        // A quad needs 2 triangles, 4 vertices and 6 indices. If less fits before either ring
        // ends, this round writes a shorter fan and the loop goes on in a continuation record that
        // repeats v[0] and the last corner used.
        limit = min(int(end - cur), min(limit, (maxindexes - endindex) / 3));
        while(availverts < limit + 2) if(!freeblob()) return;
        while(availindexes < limit * 3) if(!freeblob()) return;
        int first = addvert(v[0]), prev = addvert(cur[-1]);
        loopk(limit)
        {
            indexes[endindex++] = ushort(first);
            indexes[endindex++] = ushort(prev);
            prev = addvert(*cur++);
            indexes[endindex++] = ushort(prev);
        }
        // The used amounts are measured against the record's old ends, so this has to come before
        // those are moved.
        availverts -= endvert - lastblob->endvert;
        availindexes -= endindex - lastblob->endindex;
        lastblob->endvert = ushort(endvert);
        lastblob->endindex = endindex;
        if(endvert >= maxverts) endvert = 0;
        if(endindex >= maxindexes) endindex = 0;
        if(cur >= end) break;
        dupblob();
    }
}

void blobrenderer::setalphas(float fade)
{
    float scale = fade * blobintensity * 255 / 100.0f;
    blobalphalow = scale / blobfadelow;
    blobalphahigh = scale / blobfadehigh;
    blobalpha = uchar(scale);
}

blobinfo *blobrenderer::addblob(const vec &o, float radius, float fade)
{
    blobinfo *b = &newblob(o, radius);
    blobmin = vec(o).sub(vec(radius, radius, float(blobheight + blobfadelow)));
    blobmax = vec(o).add(vec(radius, radius, float(blobfadehigh)));
    bborigin = ivec(blobmin).sub(ivec(2, 2, 2));
    bbsize = ivec(blobmax).sub(bborigin).add(ivec(2, 2, 2));
    setalphas(fade);
    if(worldroot) gentris(worldroot, ivec(0, 0, 0), worldsize >> 1, nullptr, 1 << O_BOTTOM);
    // Writing a very large blob can release its own first record, which sets millis to 0; the blob
    // then counts as failed and the cache slot becomes null.
    return b->millis > 0 ? b : nullptr;
}

void blobrenderer::fadeblob(blobinfo *b, float fade)
{
    // The same height range as in addblob, so only the alphas change and the geometry is kept.
    float minz = b->o.z - (blobheight + blobfadelow), maxz = b->o.z + blobfadehigh;
    setalphas(fade);
    b->millis = totalmillis;
    eachrecord(b, [&](blobinfo &r) {
        if(r.endvert - r.startvert < 3) return;
        for(int i = r.startvert; i < r.endvert; i++) verts[i].alpha = heightalpha(verts[i].pos.z, minz, maxz);
    });
}

uint blobrenderer::cachehash(const vec &o, float radius) const
{
    uint x, y;
    memcpy(&x, &o.x, sizeof(x));
    memcpy(&y, &o.y, sizeof(y));
    // Height is left out, so blobs above one another share a slot; renderblob compares the whole
    // position and the radius. On a clash the newer blob takes the slot.
    return (x ^ ~y ^ (0x7FFFFFFFu - y) ^ uint(radius)) % uint(cachesize);
}

void blobrenderer::setuprenderstate()
{
    if(foggedshader) foggedshader->set();
    enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_FALSE);
    if(!dbgblob) glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

void blobrenderer::cleanuprenderstate()
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
}

void blobrenderer::reset() { lastreset = totalmillis; }

void blobrenderer::renderblob(const vec &o, float radius, float fade)
{
    if(lastrender != this)
    {
        // The rings are allocated at the first draw, and stay null if blobs are switched off.
        if(!blobs) initblobs();
        if(!blobs) return;
        if(!tex) tex = textureload(texname, 3, true, true);
        if(!lastrender) setuprenderstate();
        glVertexPointer(3, GL_FLOAT, sizeof(blobvert), &verts->pos);
        glTexCoordPointer(2, GL_FLOAT, sizeof(blobvert), &verts->u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(blobvert), &verts->color);
        if(!lastrender || lastrender->tex != tex) glBindTexture(GL_TEXTURE_2D, tex->id);
        lastrender = this;
    }
    blobinfo *&slot = cache[cachehash(o, radius)];
    blobinfo *b = slot;
    if(!b || b->millis <= lastreset || b->o != o || b->radius != radius)
    {
        b = slot = addblob(o, radius, fade);
        if(!b) return;
    }
    else if(fade < 1 && b->millis < totalmillis) fadeblob(b, fade);
    eachrecord(b, [&](blobinfo &r) {
        int count = r.endvert - r.startvert;
        // Records with fewer than three vertices only hold slots given up before a wrap and have
        // no triangles.
        if(count <= 2) return;
        const ushort *start = &indexes[r.startindex];
        if(hasDRE) glDrawRangeElements_(GL_TRIANGLES, r.startvert, r.endvert - 1, r.endindex - r.startindex, GL_UNSIGNED_SHORT, start);
        else glDrawElements(GL_TRIANGLES, r.endindex - r.startindex, GL_UNSIGNED_SHORT, start);
        xtravertsva += count;
    });
}

void initblobs(int type)
{
    blobrenderer &stat = blobrendererof(BLOB_STATIC), &dyn = blobrendererof(BLOB_DYNAMIC);
    // A change of one budget resizes a renderer only if it already has rings; a negative type sets
    // up both.
    if(type < 0 || (type == BLOB_STATIC && stat.blobs)) stat.init(showblobs ? blobstattris : 0);
    if(type < 0 || (type == BLOB_DYNAMIC && dyn.blobs)) dyn.init(showblobs ? blobdyntris : 0);
}

void resetblobs() { blobrenderer::reset(); }

void renderblob(int type, const vec &o, float radius, float fade)
{
    if(!showblobs) return;
    // Skips a blob whose whole box, down to its lower fade, lies at or above reflectz.
    if(refracting < 0 && o.z - blobheight - blobfadelow >= reflectz) return;
    blobrendererof(type).renderblob(o, radius + blobmargin, fade);
}

// Has to follow the last renderblob of a batch, or blending and the disabled depth writes carry
// over into later drawing.
void flushblobs()
{
    if(!blobrenderer::lastrender) return;
    blobrenderer::cleanuprenderstate();
    blobrenderer::lastrender = nullptr;
}
