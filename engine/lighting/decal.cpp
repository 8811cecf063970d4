// Decals: textures laid flat on the world around a point. A decal's
// triangles are cut from the faces that look its way once, when it is
// added; afterwards it only fades in, lives, fades out and goes, and only
// the vertex colours of decals inside a fade window are written again.
#include "decal.h"
#include "facewalk.h"
#include "glcaps.h"
#include "lighting.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderva.h"
#include "shader.h"
#include "texture.h"

#include <cmath>

// Keeps decals in a ring of records and their triangles in a ring of plain, unindexed vertices,
// both overwritten oldest first. Records lie in order of age, which lets the fade and expiry
// passes start at one end and stop at the first decal outside their window. Fading rewrites vertex
// colours in place, and render then draws the whole live range in one run, or two when it wraps.
// How alpha enters the colour depends on the blend mode, so fadecolor and render must agree on the
// flags.
VARFP(maxdecaltris, 1, 1024, 16384, initdecals());
VARP(decalfade, 1000, 10000, 60000);
VAR(dbgdec, 0, 0, 1);
int &showdecals = *var::regivar("decals", 0, 1, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
VARP(maxdecaldistance, 1, 512, 10000);

decalrenderer &decalrendererof(int type)
{
    // Built on the first call; type indexes the table directly and must be below NUMDECALTYPES.
    static decalrenderer renderers[NUMDECALTYPES] = {
        { "<grey>data/textures/particles/scorch.png", DF_ROTATE, 500, 1000, -1 },
        { "<grey>data/textures/particles/blood.png", DF_RND4 | DF_ROTATE | DF_INVMOD, 0, 1000, -1 },
        { "<grey><decal>data/textures/particles/bullet.png", DF_OVERBRIGHT, 0, 1000, -1 },
        { "<grey>data/textures/particles/decal.png", 0, 25, 500, 20 },
    };
    return renderers[type];
}

decalrenderer::~decalrenderer()
{
    delete[] decals;
    delete[] verts;
}

// One record more than the budget: a full ring keeps one record free, and
// a budget of one decal still holds one.
void decalrenderer::init(int tris)
{
    delete[] decals;
    decals = nullptr;
    maxdecals = startdecal = enddecal = 0;
    delete[] verts;
    verts = nullptr;
    maxverts = startvert = endvert = availverts = 0;
    if(tris <= 0) return;
    maxdecals = tris + 1;
    decals = new decalinfo[maxdecals];
    maxverts = 3 * tris + 3;
    // Three vertices stay unused, so a full ring never has startvert equal to endvert, which means
    // empty. A budget of 1024 triangles gives 3075 vertices, 3072 of them available.
    availverts = maxverts - 3;
    verts = new decalvert[maxverts];
}

int decalrenderer::hasdecals() const
{
    // The difference turns negative once the ring wraps: start 1020 and end 3 of 1025 records give
    // -1017, so 8 decals.
    int n = enddecal - startdecal;
    return n < 0 ? n + maxdecals : n;
}

void decalrenderer::cleardecals()
{
    startdecal = enddecal = startvert = endvert = 0;
    // Before init maxverts is 0, and max keeps the count from becoming -3.
    availverts = max(maxverts - 3, 0);
}

// Drops the oldest decal and returns the number of vertices it gave back, or 0 when the ring is
// empty.
int decalrenderer::freedecal()
{
    if(startdecal == enddecal) return 0;
    decalinfo &d = decals[startdecal];
    if(++startdecal >= maxdecals) startdecal = 0;
    int removed = d.endvert - d.startvert;
    // A decal may run over the end of the ring, which makes its end smaller than its start.
    if(removed < 0) removed += maxverts;
    startvert = d.endvert;
    if(startvert == endvert) startvert = endvert = 0;
    availverts += removed;
    return removed;
}

bvec decalrenderer::fadecolor(const decalinfo &d, uchar alpha) const
{
    // With shaders or texture environments the colour stays at neutral grey and alpha alone does
    // the fading; otherwise the fade has to go into the colour itself.
    if(flags & DF_OVERBRIGHT)
        return renderpath != R_FIXEDFUNCTION || hasTE ? bvec(128, 128, 128) : bvec(alpha, alpha, alpha);
    bvec color = d.color;
    // These blend modes ignore alpha, so the colour is darkened instead: 200 at alpha 128 becomes
    // 100.
    if(flags & (DF_ADD | DF_INVMOD)) loopk(3) color[k] = uchar((color[k] * alpha) >> 8);
    return color;
}

void decalrenderer::fadedecal(decalinfo &d, uchar alpha)
{
    bvec color = fadecolor(d, alpha);
    for(int i = d.startvert; i != d.endvert;)
    {
        verts[i].color = color;
        verts[i].alpha = alpha;
        if(++i >= maxverts) i = 0;
    }
}

// A negative timetolive follows the decalfade setting, so changing it also affects decals already
// placed.
int decalrenderer::ttl() const { return timetolive >= 0 ? timetolive : decalfade; }

void decalrenderer::clearfadeddecals()
{
    // At time 20000 with a life of 10000 and a fade of 1000, decals added at 9000 or earlier go.
    int threshold = lastmillis - ttl() - fadeouttime;
    while(startdecal != enddecal && decals[startdecal].millis <= threshold)
        if(++startdecal >= maxdecals) startdecal = 0;
    if(startdecal == enddecal) startvert = endvert = 0;
    else startvert = decals[startdecal].startvert;
    // Counted afresh, since the loop skips records without adding up their vertices. With 3075
    // vertices, start 3000 and end 30, the result is 2967.
    availverts = endvert < startvert ? startvert - endvert - 3 : maxverts - 3 - (endvert - startvert);
}

void decalrenderer::fadeindecals()
{
    if(fadeintime <= 0) return;
    // Walks back from the newest decal and stops at the first that has finished fading in, as
    // those before it are older.
    for(int i = enddecal; i != startdecal;)
    {
        if(--i < 0) i = maxdecals - 1;
        decalinfo &d = decals[i];
        int age = lastmillis - d.millis;
        if(age >= fadeintime) break;
        // Age is below fadeintime here, so the result stays within 255; 250 of 500 ms gives 128.
        fadedecal(d, uchar(age * 256 / fadeintime));
    }
}

void decalrenderer::fadeoutdecals()
{
    for(int i = startdecal; i != enddecal;)
    {
        decalinfo &d = decals[i];
        // Time left until the decal is gone. The oldest come first, so the first with a full fade
        // time left ends the pass.
        int remaining = d.millis + ttl() + fadeouttime - lastmillis;
        if(remaining >= fadeouttime) break;
        fadedecal(d, uchar(max(remaining, 0) * 256 / fadeouttime));
        if(++i >= maxdecals) i = 0;
    }
}

void decalrenderer::setuprenderstate()
{
    enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

void decalrenderer::cleanuprenderstate()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
}

namespace
{
    bool shaderpath() { return renderpath != R_FIXEDFUNCTION; }

    Shader *decalshader(const char *name)
    {
        Shader *s = lookupshaderbyname(name);
        return s ? s : foggedshader;
    }

    void setshader(Shader *s)
    {
        if(s) s->set();
    }
}

void decalrenderer::render()
{
    if(startvert == endvert) return;
    // Looked up once, at the first draw with live vertices, and shared by all the renderers.
    static Shader *overbright = decalshader("overbrightdecal"), *saturate = decalshader("saturatedecal");
    bool overbrightcolour = flags & DF_OVERBRIGHT && (shaderpath() || hasTE);
    float oldfog[4];
    bool fogged = flags & (DF_ADD | DF_INVMOD | DF_OVERBRIGHT);
    if(fogged)
    {
        glGetFloatv(GL_FOG_COLOR, oldfog);
        // Fog must fade these decals to the colour that leaves the background unchanged: black
        // when adding or inverse modulating, half grey for the doubling overbright blend. The old
        // fog colour is put back at the end.
        float grey = overbrightcolour ? 0.5f : 0;
        const float fog[4] = { grey, grey, grey, 1 };
        glFogfv(GL_FOG_COLOR, fog);
    }
    if(flags & DF_OVERBRIGHT)
    {
        if(shaderpath())
        {
            // Yields twice source times destination, so 0.5 changes nothing and brighter values
            // lighten.
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
            setshader(overbright);
        }
        else if(hasTE)
        {
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
            setuptmu(0, "T , C @ Ca");
        }
        else glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        if(flags & DF_INVMOD) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        else if(flags & DF_ADD) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if(!(flags & DF_SATURATE)) setshader(foggedshader);
        else if(shaderpath()) setshader(saturate);
        else if(hasTE) setuptmu(0, "C * T x 2");
    }
    if(!tex) tex = textureload(texname, 3, true, true);
    glBindTexture(GL_TEXTURE_2D, tex->id);
    glVertexPointer(3, GL_FLOAT, sizeof(decalvert), &verts->pos);
    glTexCoordPointer(2, GL_FLOAT, sizeof(decalvert), &verts->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(decalvert), &verts->color);
    // When the range wraps, this run ends at maxverts, a multiple of 3, and a second one covers
    // the vertices from 0.
    int count = endvert < startvert ? maxverts - startvert : endvert - startvert;
    glDrawArrays(GL_TRIANGLES, startvert, count);
    if(endvert < startvert)
    {
        glDrawArrays(GL_TRIANGLES, 0, endvert);
        count += endvert;
    }
    xtravertsva += count;
    if(fogged) glFogfv(GL_FOG_COLOR, oldfog);
    if(flags & (DF_OVERBRIGHT | DF_SATURATE) && hasTE && !shaderpath()) resettmu(0);
}

// Returns the slot at the write position with its old contents, so the caller has to fill it in.
// If advancing would meet the oldest decal, that one is freed first; one slot thus stays free and
// equal ends mean empty.
decalinfo &decalrenderer::newdecal()
{
    decalinfo &d = decals[enddecal];
    int next = enddecal + 1;
    if(next >= maxdecals) next = 0;
    if(next == startdecal) freedecal();
    enddecal = next;
    return d;
}

// Clips a polygon to the side of the plane where the distance is not negative. Each corner there
// is kept, and an edge that strictly changes sides adds its crossing: distances 3 and -1 put it
// three quarters along. A corner exactly on the plane is thus added only once. The output must not
// be the input array, and a convex polygon needs room for one more corner.
int decalrenderer::decalclip(const vec *in, int numin, const plane &c, vec *out)
{
    int numout = 0;
    loopi(numin)
    {
        const vec &p = in[i], &n = in[(i + 1) % numin];
        float dp = c.dist(p), dn = c.dist(n);
        if(dp >= 0) out[numout++] = p;
        if((dp > 0 && dn < 0) || (dp < 0 && dn > 0)) out[numout++] = vec(n).sub(p).mul(dp / (dp - dn)).add(p);
    }
    return numout;
}
