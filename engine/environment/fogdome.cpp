// The fog dome: a vertex-coloured half sphere round the camera, most opaque
// at its horizon ring, optionally closed below by a cone, that fades the
// horizon into the fog. Its triangles are built by subdividing a coarse
// shape and kept until one of the values they were built with changes.
#include "sky.h"
#include "environment.h"
#include "glcaps.h"
#include "kx_vars.h"
#include "localplayer.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"

#include <algorithm>
#include <vector>

// Builds one unit-sized mesh in verts and indices and stretches it into place by the matrix at
// each draw. drawfogdome compares the colour, cap size and settings with those of the last build
// and calls rebuild when one differs. rebuild runs buildshape first, because buildcap closes the
// ring that buildshape leaves at height zero, then uploads both vectors if buffer objects exist.
// Without them the draw reads the vectors directly. cleanupsky empties everything, which makes the
// next draw build again.
FVARR(fogdomeheight, -1, -0.5f, 1);
FVARR(fogdomemin, 0, 0, 1);
FVARR(fogdomemax, 0, 0, 1);
VARR(fogdomecap, 0, 1, 1);
// The height on the unit sphere where the dome is cut open: 1 keeps it closed, 0 leaves only ring
// vertices for the cap to use.
FVARR(fogdomeclip, 0, 1, 1);
static bvec fogdomecolor(0, 0, 0);
// Unpacks red, green and blue on a change, so 0xFF8000 gives 255, 128, 0. Zero does not mean
// black: drawfogdome then takes the scene's fog colour.
VARFN(fogdomecolour, 0, 0, 0xFFFFFF, [] {
    fogdomecolor = bvec((fogdomecolour >> 16) & 0xFF, (fogdomecolour >> 8) & 0xFF, fogdomecolour & 0xFF);
}, VAR_OVERRIDE | VAR_HEX);
VARR(fogdomeclouds, 0, 1, 1);

namespace
{
    struct domevert
    {
        vec pos;
        uchar color[4];

        domevert() {}
        domevert(const vec &pos, const bvec &c, float alpha) : pos(pos)
        {
            memcpy(color, c.v, 3);
            // Expects alpha from 0 to 1 and drops the fraction: 0.5 is stored as 127.
            color[3] = uchar(alpha * 255);
        }
    };

    std::vector<domevert> verts;
    std::vector<ushort> indices;
    // The dome's indices come first and the cap's follow, so one draw call can cover both counts.
    int domenumindices = 0, domecapindices = 0;
    GLuint domevbuf = 0, domeebuf = 0;
    bvec domecolor(0, 0, 0);
    float domeminalpha = 0, domemaxalpha = 0, domecapsize = -1, domeclipz = 1;
    int domenumverts = 0;

    void subdivide(int depth, int face);

    // Stores the corners in reverse, so that dome and cap both wind counterclockwise seen from
    // inside. Only the three indices added here are counted; subdivide reuses their slots.
    void genface(int depth, int i1, int i2, int i3)
    {
        int face = int(indices.size());
        indices.push_back(ushort(i3));
        indices.push_back(ushort(i2));
        indices.push_back(ushort(i1));
        domenumindices += 3;
        subdivide(depth, face);
    }

    // Each edge gains its midpoint on the sphere, its alpha following the
    // height linearly between the ends.
    void subdivide(int depth, int face)
    {
        if(depth-- <= 0) return;
        int idx[6];
        // Undoes genface's reversal. The copy is also needed because the recursion below appends
        // to indices and overwrites this face.
        loopi(3) idx[i] = indices[face + 2 - i];
        loopi(3)
        {
            int a = idx[i], b = idx[(i + 1) % 3];
            domevert m = verts[a];
            m.pos = vec(verts[a].pos).add(verts[b].pos).normalize();
            float dz = verts[b].pos.z - verts[a].pos.z;
            // From an apex of alpha 0 to a ring of alpha 255 the midpoint lies at height 0.707 and
            // gets 74. Ends of equal height would divide by zero, so the first end's alpha stays.
            if(dz) m.color[3] = uchar(verts[a].color[3] + int((m.pos.z - verts[a].pos.z) * (verts[b].color[3] - verts[a].color[3]) / dz));
            idx[3 + i] = int(verts.size());
            verts.push_back(m);
        }
        // The middle triangle takes over the parent's slots and the three corner triangles are
        // appended, so each level turns one triangle into four.
        loopi(3) indices[face + 2 - i] = ushort(idx[3 + i]);
        subdivide(depth, face);
        loopi(3) genface(depth, idx[i], idx[3 + i], idx[3 + (i + 2) % 3]);
    }

    // Every shape ends with 64 ring vertices at height zero: 16 coarse edges split twice, 32 split
    // once, or 64 placed directly.
    void buildshape(const bvec &color, float minalpha, float maxalpha, float clip)
    {
        const int ring = 16;
        if(clip >= 1)
        {
            verts.push_back(domevert(vec(0, 0, 1), color, minalpha));
            loopk(ring) verts.push_back(domevert(vec(cosf(2 * M_PI * k / ring), sinf(2 * M_PI * k / ring), 0), color, maxalpha));
            for(int j = 1; j <= ring; j++) genface(2, 0, j, j % ring + 1);
        }
        else if(clip > 0)
        {
            // The radius of the unit sphere at the cut: a clip of 0.6 gives 0.8.
            float r = sqrtf(1 - clip * clip);
            loopk(ring)
            {
                float c = cosf(2 * M_PI * k / ring), s = sinf(2 * M_PI * k / ring);
                verts.push_back(domevert(vec(r * c, r * s, clip), color, minalpha));
                verts.push_back(domevert(vec(c, s, 0), color, maxalpha));
                // The ring point half a step on, turned by 11.25 degrees through its cosine and
                // sine.
                verts.push_back(domevert(vec(c * 0.98078525f - s * 0.19509032f, s * 0.98078525f + c * 0.19509032f, 0), color, maxalpha));
            }
            loopk(ring)
            {
                int n = 3 * ((k + 1) % ring);
                genface(1, 3 * k, 3 * k + 1, 3 * k + 2);
                genface(1, 3 * k, 3 * k + 2, n);
                genface(1, 3 * k + 2, n + 1, n);
            }
        }
        else loopk(64) verts.push_back(domevert(vec(cosf(2 * M_PI * k / 64), sinf(2 * M_PI * k / 64), 0), color, maxalpha));
    }

    // The cone below the ring, its rim in turn round the axis from -x.
    void buildcap(const bvec &color, float maxalpha, float capsize)
    {
        std::vector<ushort> rim;
        // Exact comparison works because ring points are given height 0 and the midpoint of two of
        // them stays at 0. The tip is added afterwards, so it is not taken for a rim point even
        // when capsize is 0.
        for(size_t i = 0; i < verts.size(); i++) if(verts[i].pos.z == 0) rim.push_back(ushort(i));
        int tip = int(verts.size());
        verts.push_back(domevert(vec(0, 0, -capsize), color, maxalpha));
        std::sort(rim.begin(), rim.end(), [](ushort a, ushort b)
        {
            const vec &x = verts[a].pos, &y = verts[b].pos;
            // Points with negative y come first with x rising, then the others with x falling: one
            // counterclockwise turn seen from above. A point on -x may land first or last, as the
            // rim closes on itself.
            if((x.y < 0) != (y.y < 0)) return x.y < 0;
            return x.y < 0 ? x.x < y.x : x.x > y.x;
        });
        size_t m = rim.size();
        loopk(int(m))
        {
            indices.push_back(rim[k]);
            indices.push_back(rim[(k + 1) % m]);
            indices.push_back(ushort(tip));
        }
        domecapindices = int(3 * m);
    }

    void rebuild(const bvec &color, float capsize)
    {
        float minalpha = fogdomemin, maxalpha = fogdomemax;
        // Keeps the top from being more opaque than the horizon: 0.8 and 0.5 become 0.5 for both.
        if(maxalpha <= minalpha) minalpha = maxalpha;
        verts.clear();
        indices.clear();
        domenumindices = domecapindices = 0;
        buildshape(color, minalpha, maxalpha, fogdomeclip);
        if(capsize >= 0) buildcap(color, maxalpha, capsize);
        domenumverts = int(verts.size());
        if(!hasVBO) return;
        if(!domevbuf) glGenBuffers_(1, &domevbuf);
        if(!domeebuf) glGenBuffers_(1, &domeebuf);
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, domevbuf);
        glBufferData_(GL_ARRAY_BUFFER_ARB, verts.size() * sizeof(domevert), verts.data(), GL_STATIC_DRAW_ARB);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, domeebuf);
        glBufferData_(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.size() * sizeof(ushort), indices.data(), GL_STATIC_DRAW_ARB);
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }

    // Reads the fog colour now set in GL, rounded to bytes, so a change of fog leads to a rebuild.
    bvec scenefogcolour()
    {
        GLfloat c[4];
        glGetFloatv(GL_FOG_COLOR, c);
        return bvec(uchar(c[0] * 255 + 0.5f), uchar(c[1] * 255 + 0.5f), uchar(c[2] * 255 + 0.5f));
    }
}

void drawfogdome(int farplane)
{
    if(notextureshader) notextureshader->set();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    // Only the camera's rotation is applied, without its position, so the dome stays centred on
    // the viewer.
    glLoadMatrixf(viewmatrix);
    glRotatef(camera1->roll, 0, 1, 0);
    glRotatef(camera1->pitch, -1, 0, 0);
    glRotatef(camera1->yaw, 0, 0, -1);
    if(reflecting) glScalef(1, 1, -1);
    float h = fogdomeheight;
    // Whatever the height, the apex lands at half of farplane above the eye. With h at -0.5 the
    // ring lies at -0.25 and the vertical scale is 0.75, which gives 0.5.
    glTranslatef(0, 0, farplane * h * 0.5f);
    glScalef(farplane / 2, farplane / 2, (0.5f - 0.5f * h) * farplane);

    // Puts the cone's tip at half of farplane below the eye: for h at -0.5 the size is 1/3, and
    // -0.25 - 0.75/3 is -0.5. At h = 1 the division would be by zero, so there is no cap.
    float capsize = fogdomecap && h < 1 ? (h + 1) / (1 - h) : -1;
    bvec color = fogdomecolour ? fogdomecolor : scenefogcolour();
    // The raw settings are compared, not the limited alpha, so a minimum above the maximum does
    // not rebuild every frame.
    if(!domenumverts || color != domecolor || fogdomemin != domeminalpha || fogdomemax != domemaxalpha ||
       capsize != domecapsize || fogdomeclip != domeclipz)
    {
        rebuild(color, capsize);
        domecolor = color;
        domeminalpha = fogdomemin;
        domemaxalpha = fogdomemax;
        domecapsize = capsize;
        domeclipz = fogdomeclip;
    }

    // With a buffer bound, the pointers below are offsets into it and start from null.
    const uchar *base = nullptr;
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, domevbuf);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, domeebuf);
    }
    else base = (const uchar *)verts.data();
    const ushort *ibase = hasVBO ? nullptr : indices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(domevert), base + offsetof(domevert, pos));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(domevert), base + offsetof(domevert, color));
    int count = domenumindices + (fogdomecap ? domecapindices : 0);
    if(count > 0)
    {
        if(hasDRE) glDrawRangeElements_(GL_TRIANGLES, 0, domenumverts - 1, count, GL_UNSIGNED_SHORT, ibase);
        else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, ibase);
    }
    xtraverts += domenumverts;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if(hasVBO)
    {
        glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
        glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

void cleanupsky()
{
    // A vertex count of zero is what forces the rebuild, so the remembered settings may stay as
    // they are.
    domenumindices = domecapindices = domenumverts = 0;
    if(domevbuf) glDeleteBuffers_(1, &domevbuf);
    if(domeebuf) glDeleteBuffers_(1, &domeebuf);
    domevbuf = domeebuf = 0;
    verts.clear();
    indices.clear();
}
