// The explosion's geometry and rim fade, built once.
#include "fireballshape.h"

hemisphere::hemisphere()
{
    verts[numverts++] = vec(0, 0, 1);
    loopi(5) verts[numverts++] = vec(cosf(2 * M_PI * i / 5), sinf(2 * M_PI * i / 5), 0);
    for(int i = 1; i <= 5; i++) genface(2, 0, i, i % 5 + 1);
}

void hemisphere::genface(int depth, int i1, int i2, int i3)
{
    int face = numindices;
    indices[numindices++] = i1;
    indices[numindices++] = i2;
    indices[numindices++] = i3;
    subdivide(depth, face);
}

// A face is split at the middles of its edges; the middles are not shared
// with the neighbours, so the shape's size is known beforehand.
void hemisphere::subdivide(int depth, int face)
{
    if(depth-- <= 0) return;
    int idx[6];
    loopi(3) idx[i] = indices[face + i];
    loopi(3)
    {
        vec m = vec(verts[idx[i]]).add(verts[idx[(i + 1) % 3]]).normalize();
        idx[3 + i] = numverts;
        verts[numverts++] = m;
        indices[face + i] = idx[3 + i];
    }
    subdivide(depth, face);
    genface(depth, idx[0], idx[3], idx[5]);
    genface(depth, idx[1], idx[4], idx[3]);
    genface(depth, idx[2], idx[5], idx[4]);
}

uchar explosionfade(float s, float t, bool inside)
{
    float dx = 2 * s - 1, dy = 2 * t - 1, z = max(0.0f, 1 - dx * dx - dy * dy), minval = inside ? 0.25f : 0;
    z = inside ? sqrtf(z) : z * z * z * z;
    return uchar(max(z, minval) * 255);
}

void explosionfadeimage(uchar *image, bool inside)
{
    const float last = EXPLOSIONFADESIZE - 1;
    loop(y, EXPLOSIONFADESIZE) loop(x, EXPLOSIONFADESIZE) *image++ = explosionfade(x / last, y / last, inside);
}

// Rings from the top pole down; the seam's last column repeats the first at
// s = 1 so the fire texture wraps, and each stack runs its cells the other
// way round from the stack above.
sphere::sphere()
{
    loopi(STACKS + 1)
    {
        float t = 1 - float(i) / STACKS, rho = M_PI * (1 - t);
        loopj(SLICES + 1)
        {
            float s = float(j) / SLICES, theta = j == SLICES ? 0 : 2 * M_PI * s;
            spherevert &v = verts[numverts++];
            v.pos = vec(-sinf(theta) * sinf(rho), cosf(theta) * sinf(rho), cosf(rho));
            v.s = s;
            v.t = t;
        }
    }
    const int ring = SLICES + 1;
    loopi(STACKS) loopk(SLICES)
    {
        int j = i % 2 ? SLICES - 1 - k : k, a = ring * i + j, b = ring * (i + 1) + j;
        const int tri[6] = { a, b, a + 1, a + 1, b, b + 1 };
        for(int n : tri) indices[numindices++] = ushort(n);
    }
}
