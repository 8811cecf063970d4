// The boxes the editor outlines with: one face of a box, a wire box, and the
// cell grid over a face. While the world's outline is drawn, a face lies
// 0.2 units outside its cube, where the outline's lines cannot cover it.
#include "cube.h"
#include "editdisplay.h"
#include "glcaps.h"
#include "octa.h"
#include "renderer.h"

namespace
{
    const float OUTLINELIFT = 0.2f;

    // The plane of face orient of a box of extent size along the face's
    // axis from o.
    float faceplane(int orient, float o, float size)
    {
        float lift = outline ? (orient & 1 ? OUTLINELIFT : -OUTLINELIFT) : 0;
        return o + (orient & 1) * size + lift;
    }
}

void boxs(int orient, vec o, const vec &s, bool solid)
{
    int d = dimension(orient);
    o[d] = faceplane(orient, o[d], s[d]);
    glBegin(solid ? GL_QUADS : GL_LINE_LOOP);
    glVertex3fv(o.v);
    o[R[d]] += s[R[d]];
    glVertex3fv(o.v);
    o[C[d]] += s[C[d]];
    glVertex3fv(o.v);
    o[R[d]] -= s[R[d]];
    glVertex3fv(o.v);
    glEnd();
    xtraverts += 4;
}

void boxs3D(const vec &o, vec s, int g)
{
    s.mul(float(g));
    loopi(6) boxs(i, o, s);
}

void boxsgrid(int orient, vec o, vec s, int g)
{
    int d = dimension(orient), r = R[d], c = C[d];
    vec p(0, 0, 0);
    p[d] = faceplane(orient, o[d], s[d] * g);
    glBegin(GL_LINES);
    loop(x, int(s[r]))
    {
        p[r] = o[r] + x * g;
        p[c] = o[c];
        glVertex3fv(p.v);
        p[c] = o[c] + s[c] * g;
        glVertex3fv(p.v);
    }
    loop(y, int(s[c]))
    {
        p[c] = o[c] + y * g;
        p[r] = o[r];
        glVertex3fv(p.v);
        p[r] = o[r] + s[r] * g;
        glVertex3fv(p.v);
    }
    glEnd();
    xtraverts += 2 * int(s[r] + s[c]);
}
