// Grass: the grass triangles of the arrays in view near the camera become
// rows of upright quads standing on their surface, faded with distance and
// swaying with time. The rows lie on lines fixed in the world across eight
// sectors round the camera, so the grass does not swim as the camera moves.
#include "effectpasses.h"
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "keepblend.h"
#include "kx_vars.h"
#include "lighting.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderva.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"
#include "vtxarray.h"

VARP(grass, 0, 0, 1);
VAR(dbggrass, 0, 0, 1);
VARP(grassdist, 0, 256, 10000);
FVARP(grasstaper, 0, 0.2f, 1);
// The distance between rows. genrows divides by it, so the minimum must stay above 0.
FVARP(grassstep, 0.5f, 2, 8);
VARP(grassheight, 1, 4, 64);
VARR(grassanimmillis, 0, 3000, 60000);
FVARR(grassanimscale, 0, 0.03f, 1);
VARR(grassscale, 1, 2, 64);
static bvec grasscolor(255, 255, 255);
VARFN(grasscolour, 0, 0xFFFFFF, 0xFFFFFF, [] {
    // 0 stands for white, not black. The bytes are then unpacked from the top: 0xFF8000 gives 255,
    // 128, 0.
    if(!grasscolour) grasscolour = 0xFFFFFF;
    grasscolor = bvec((grasscolour >> 16) & 0xFF, (grasscolour >> 8) & 0xFF, grasscolour & 0xFF);
}, VAR_OVERRIDE | VAR_HEX);
FVARR(grassalpha, 0, 1, 1);

namespace
{
    // One 45 degree sector seen from above. dir is its middle and the rows run along across. The
    // bounds face outwards, so a point inside has a distance of at most 0 to both. Dividing across
    // by c, the cosine of 22.5 degrees, makes one unit of it change the distance to either bound
    // by exactly 1, which the clipping in genrows relies on.
    struct grasswedge
    {
        vec dir, across, edge1, edge2;
        plane bound1, bound2;

        explicit grasswedge(int i)
        {
            const float c = 0.9238795f, theta = 45 * i * RAD;
            auto h = [](float a) { return vec(-sinf(a), cosf(a), 0); };
            dir = h(theta + 22.5f * RAD);
            across = vec(-dir.y, dir.x, 0).div(c);
            edge1 = h(theta).div(c);
            edge2 = h(theta + 45 * RAD).div(c);
            bound1 = plane(vec(cosf(theta), sinf(theta), 0), 0);
            bound2 = plane(h(theta + 135 * RAD), 0);
        }
    };
    // Directions are fixed for good; only the offsets of the bounds are rewritten, each frame, to
    // follow the camera.
    grasswedge wedges[8] = { grasswedge(0), grasswedge(1), grasswedge(2), grasswedge(3),
                             grasswedge(4), grasswedge(5), grasswedge(6), grasswedge(7) };

    // Read directly by GL through strides, so u, v and lmu, lmv must each stay an adjacent pair of
    // floats.
    struct grassvert
    {
        vec pos;
        uchar color[4];
        float u, v, lmu, lmv;
    };

    // The quads of one triangle, consecutive in grassverts. offset counts vertices and numquads
    // counts quads of four. tri points into the vertex array's own list, so a group must not
    // outlive it.
    struct grassgroup
    {
        const grasstri *tri;
        float dist;
        int tex, lmtex, offset, numquads;
    };

    vector<grassvert> grassverts;
    vector<grassgroup> grassgroups;
    // The negative first entry marks the offsets as not yet drawn; generategrass replaces them
    // with values from 0 up to, but not including, 1.
    float grassoffsets[32] = { -1 }, grassanimoffsets[32];
    int lastgrassanim = -1;

    void animate()
    {
        // Works out the 32 sways once per time step, however many triangles ask.
        if(lastmillis == lastgrassanim) return;
        // A period of 0 holds the sway still instead of dividing by it.
        float phase = grassanimmillis ? float(lastmillis) / grassanimmillis : 0;
        loopi(32) grassanimoffsets[i] = sinf(2 * M_PI * (grassoffsets[i] + phase)) * grassanimscale;
        lastgrassanim = lastmillis;
    }

    // One side of the rows: a walker down the corners with the edge point
    // on the current row and its distance to the sector's bound.
    struct walker
    {
        int cur, dirstep;
        float curd;
        vec point, step;
        float dist, diststep;
        bool started = false;

        void setedge(const vec &a, float pa, const vec &b, float pb, float D, float s, const plane &bound)
        {
            // Expects pa above pb. With a at 10, b at 4, rows 2 apart and D at 8, step is a third
            // of the edge and point lies one step from a.
            step = vec(b).sub(a).mul(s / (pa - pb));
            point = vec(step).mul((pa - D) / s).add(a);
            dist = bound.dist(point);
            diststep = vec(bound).dot(step);
            started = true;
        }

        void advance(const vec *v, const float *proj, int numv, float D, float s, const plane &bound)
        {
            // The row has reached the corner that ended the last edge, so a new edge begins. If
            // the row lies beyond the next corner too, that short edge is skipped. Otherwise the
            // point moves on by one step.
            if(D <= curd)
            {
                int p = (cur + dirstep + numv) % numv;
                if(D <= proj[p])
                {
                    int q = (p + dirstep + numv) % numv;
                    setedge(v[p], proj[p], v[q], proj[q], D, s, bound);
                    cur = q;
                    curd = proj[q];
                }
                else
                {
                    setedge(v[cur], curd, v[p], proj[p], D, s, bound);
                    cur = p;
                    curd = proj[p];
                }
                return;
            }
            point.add(step);
            dist += diststep;
        }
    };

    void addquad(grassgroup *&group, const grasstri &g, Texture *tex, const vec &l, const vec &r, float fade, int k,
                 const vec &tc, float texscale)
    {
        // The group is made with the first quad, so a triangle that yields none leaves no empty
        // group. The pointer holds because no other group is added until this triangle is
        // finished.
        if(!group)
        {
            group = &grassgroups.add();
            group->tri = &g;
            group->dist = 0;
            group->tex = tex->id;
            // A lightmap index beyond the loaded ones falls back to notexture.
            group->lmtex = g.lmid < lightmaptexs.length() ? int(lightmaptexs[g.lmid].id) : int(notexture->id);
            group->offset = grassverts.length();
            group->numquads = 0;
            animate();
        }
        // k counts rows from the world's origin and may be negative, where % keeps the sign: -3
        // becomes 29. The same row thus keeps its offset from frame to frame.
        int j = ((k % 32) + 32) % 32;
        // The sway shifts the texture at the top corners only, so the picture leans while the quad
        // stands still. Distance lowers the height as well as the alpha.
        float o = grassoffsets[j], sway = grassanimoffsets[j] * texscale * grassheight, h = fade * grassheight;
        uchar alpha = uchar(fade * grassalpha * 255);
        auto vert = [&](const vec &foot, bool top, float u)
        {
            grassvert &gv = grassverts.add();
            gv.pos = foot;
            if(top) gv.pos.z += h;
            memcpy(gv.color, grasscolor.v, 3);
            gv.color[3] = alpha;
            gv.u = u;
            gv.v = top ? 0 : 1;
            // Top corners also use the foot's position, so a blade takes the light of the ground
            // it stands on over its full height.
            gv.lmu = vec(g.tcu).dot(foot) + g.tcu.w;
            gv.lmv = vec(g.tcv).dot(foot) + g.tcv.w;
        };
        vert(r, true, tc.dot(r) + o + sway);
        vert(l, true, tc.dot(l) + o + sway);
        vert(l, false, tc.dot(l) + o);
        vert(r, false, tc.dot(r) + o);
        group->numquads++;
    }

    void genrows(const grasstri &g, Texture *tex, grasswedge &w, grassgroup *&group)
    {
        const vec &c = camera1->o;
        float s = grassstep, G = grassdist, offset = c.dot(w.dir);
        // The first row at or ahead of the camera along dir: at offset 5 with rows 2 apart it is
        // row 3, at 6.
        int k0 = int(ceilf(offset / s));
        float proj[4], lo = 1e16f, hi = -1e16f;
        loopi(4)
        {
            proj[i] = g.v[i].dot(w.dir);
            lo = min(lo, proj[i]);
            hi = max(hi, proj[i]);
        }
        if(s * k0 > hi || lo > offset + G) return;
        // Rows are numbered from k0, and starting at 1 leaves out the one nearest the camera. With
        // k0 at 3, rows 2 apart and a triangle from 9 to 14.5 in range, first is 2 and last is 4:
        // rows at 14, 12 and 10.
        int first = max(1, int(ceilf(lo / s)) - k0), last = int(floorf(min(hi, offset + G) / s)) - k0;
        if(last < first) return;
        // Texture repeats per world unit, keeping the picture's proportions: at the default scale
        // 2 and height 4, a 256 by 128 texture gives 0.25, one repeat every 4 units.
        float texscale = float(grassscale * tex->ys) / float(grassheight * max(tex->xs, 1));
        vec tc = vec().cross(vec(g.surface), w.dir).mul(texscale);
        // A vertical triangle carries no grass, and the next line divides by this component.
        if(!g.surface.z) return;
        // The added z makes across perpendicular to the surface normal, so ends moved along it
        // stay on the slope.
        vec across(w.across.x, w.across.y, -(g.surface.x * w.across.x + g.surface.y * w.across.y) / g.surface.z);
        int numv = g.numv, top = 0;
        // Both walkers start at the corner farthest along dir and go round the outline in opposite
        // directions while the rows come nearer.
        loopi(numv) if(proj[i] > proj[top]) top = i;
        walker left, right;
        left.cur = right.cur = top;
        left.curd = right.curd = proj[top];
        left.dirstep = -1;
        right.dirstep = 1;
        float D = (k0 + last) * s;
        for(int k = k0 + last; k >= k0 + first; k--, D -= s)
        {
            left.advance(g.v, proj, numv, D, s, w.bound1);
            right.advance(g.v, proj, numv, D, s, w.bound2);
            if(!left.started || !right.started) continue;
            vec l = left.point, r = right.point;
            // The left end is outside the sector. If the right end is too, the row has no part in
            // it; otherwise the end slides along the row by its distance, which lands it on the
            // bound.
            if(left.dist > 0)
            {
                if(w.bound1.dist(r) >= 0) continue;
                l = vec(across).mul(left.dist).add(left.point);
            }
            if(right.dist > 0)
            {
                if(w.bound2.dist(l) >= 0) continue;
                r = vec(across).mul(-right.dist).add(right.point);
            }
            float dist = D - offset, fade = dist <= G * grasstaper ? 1 : (G - dist) / (G - G * grasstaper);
            addquad(group, g, tex, l, r, fade, k, tc, texscale);
        }
    }

    // Farthest first, as blending needs when depth is not written.
    int comparegrassgroups(const grassgroup *x, const grassgroup *y)
    {
        return x->dist > y->dist ? -1 : (x->dist < y->dist ? 1 : 0);
    }

    Texture *grasstexture(const grasstri &g)
    {
        Slot &slot = *lookupvslot(g.texture, false).slot;
        // Loaded on first use and kept in the slot. A slot that names no grass texture gives null,
        // and its triangles are passed over.
        if(!slot.grasstex)
        {
            if(!slot.autograss || !slot.autograss[0]) return nullptr;
            slot.grasstex = textureload(slot.autograss, 2, true, true);
        }
        return slot.grasstex;
    }
}

void generategrass()
{
    if(!grass || !grassdist || !camera1) return;
    grassverts.setsize(0);
    grassgroups.setsize(0);
    if(grassoffsets[0] < 0) loopi(32) grassoffsets[i] = (randomMT() & 0xFFFFFF) / float(1 << 24);
    const vec &c = camera1->o;
    for(grasswedge &w : wedges)
    {
        // Moves both planes through the camera, so that its own distance to them is 0.
        w.bound1.offset = -vec(w.bound1).dot(c);
        w.bound2.offset = -vec(w.bound2).dot(c);
    }
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(va->grasstris.empty() || va->occluded > OCCLUDE_NOTHING || va->distance > grassdist) continue;
        loopv(va->grasstris)
        {
            const grasstri &g = va->grasstris[i];
            if(isfoggedsphere(g.radius, g.center)) continue;
            float d = c.dist(g.center);
            // Compares the nearest point of the bounding sphere, so a triangle partly in range is
            // kept.
            if(d - g.radius > grassdist) continue;
            Texture *tex = grasstexture(g);
            if(!tex) continue;
            grassgroup *group = nullptr;
            // A triangle that straddles a bound goes through each sector it touches, and every
            // sector adds just its own part to the one shared group.
            for(grasswedge &w : wedges)
                if(w.bound1.dist(g.center) <= g.radius && w.bound2.dist(g.center) <= g.radius) genrows(g, tex, w, group);
            if(group) group->dist = d;
        }
    }
    grassgroups.sort(comparegrassgroups);
}

void rendergrass()
{
    if(!grass || !grassdist || grassgroups.empty() || dbggrass) return;
    // The fixed path needs a second texture unit for the lightmap; with one unit the grass is
    // drawn without it.
    bool shaders = renderpath != R_FIXEDFUNCTION, lightmapped = shaders || maxtmus > 1;
    keepblend blend;
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // With shaders the colour is added as the shader delivers it, not multiplied by alpha in the
    // blend; the fixed path leaves that to the blend.
    glBlendFunc(shaders ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Grass is still tested against the world's depth but writes none, so faint parts of a near
    // quad do not hide those behind.
    glDepthMask(GL_FALSE);
    static Shader *grassshader = nullptr;
    if(!grassshader) grassshader = lookupshaderbyname("grass");
    if(shaders && grassshader) grassshader->set();
    const grassvert *base = grassverts.getbuf();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(grassvert), &base->pos);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(grassvert), base->color);
    glTexCoordPointer(2, GL_FLOAT, sizeof(grassvert), &base->u);
    if(lightmapped)
    {
        glActiveTexture_(GL_TEXTURE1_ARB);
        glClientActiveTexture_(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        if(!shaders) setuptmu(1, "P * T x 2");
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(grassvert), &base->lmu);
        glClientActiveTexture_(GL_TEXTURE0_ARB);
        glActiveTexture_(GL_TEXTURE0_ARB);
    }
    // No texture has the id -1, so the first group always binds; later ones bind only on a change.
    int lasttex = -1, lastlmtex = -1;
    loopv(grassgroups)
    {
        const grassgroup &gg = grassgroups[i];
        const grasstri &g = *gg.tri;
        if(reflecting || refracting)
        {
            // Drops what lies wholly on the far side of the water plane. For the upper side the
            // blade height is added, since grass rooted below the plane may still reach above it.
            if(refracting < 0 ? g.minz > reflectz : g.maxz + grassheight < reflectz) continue;
            if(isfoggedsphere(g.radius, g.center)) continue;
        }
        if(gg.tex != lasttex)
        {
            glBindTexture(GL_TEXTURE_2D, gg.tex);
            lasttex = gg.tex;
        }
        if(lightmapped && gg.lmtex != lastlmtex)
        {
            glActiveTexture_(GL_TEXTURE1_ARB);
            glBindTexture(GL_TEXTURE_2D, gg.lmtex);
            glActiveTexture_(GL_TEXTURE0_ARB);
            lastlmtex = gg.lmtex;
        }
        glDrawArrays(GL_QUADS, gg.offset, gg.numquads * 4);
        xtravertsva += gg.numquads * 4;
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if(lightmapped)
    {
        // Unit 1 is restored first and unit 0 made active again, both for server and client state,
        // as the code that follows expects.
        glActiveTexture_(GL_TEXTURE1_ARB);
        glClientActiveTexture_(GL_TEXTURE1_ARB);
        if(!shaders) resettmu(1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glClientActiveTexture_(GL_TEXTURE0_ARB);
        glActiveTexture_(GL_TEXTURE0_ARB);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}
