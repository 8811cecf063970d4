// The larger geometry routines: rotation extraction, 4x4 matrix algebra and
// the ray and segment tests. Intermediate products are taken in double so the
// single-precision results lose as little as possible.
#include "geom.h"

// R[d] and C[d] are (d + 1) % 3 and (d + 2) % 3, so row, column and depth never share an axis.
const int R[3] = {1, 2, 0};
const int C[3] = {2, 0, 1};
const int D[3] = {0, 1, 2};

// ---------------------------------------------------------------------------
// Rotations

void matrix3x3::calcangleaxis(float &angle, vec &axis, float threshold) const
{
    // A rotation's trace is 1 + 2 cos(angle); the clamp keeps rounding from pushing acosf into
    // NaN.
    float cosangle = ::clamp((a.x + b.y + c.z - 1) * 0.5f, -1.0f, 1.0f);
    angle = acosf(cosangle);
    // For a rotation this is 2 sin(angle) times the axis, which vanishes near no turn and near
    // half a turn alike; the cosine's sign then tells them apart.
    axis = vec(c.y - b.z, a.z - c.x, b.x - a.y);
    float r = axis.magnitude();
    if(r > threshold) { axis.div(r); return; }
    if(cosangle > 0) { axis = vec(0, 0, 1); return; }
    // Half a turn: the matrix is 2 u u^T - I, so u comes from the diagonal.
    const vec *rows[3] = { &a, &b, &c };
    // The largest diagonal element belongs to the largest component of u, which keeps the divisor
    // 2 ui away from 0. The diagonal -1, -1, 1 gives i = 2, ui = 1 and the axis (0, 0, 1).
    int i = a.x >= b.y ? (a.x >= c.z ? 0 : 2) : (b.y >= c.z ? 1 : 2);
    float ui = sqrtf(::max(((*rows[i])[i] + 1) * 0.5f, 0.0f));
    loopj(3) axis[j] = j == i ? ui : (*rows[i])[j] / (2 * ui);
}

// The trace method: from the trace when it is positive, else from the
// largest diagonal element.
void quat::fromrows(const vec &ra, const vec &rb, const vec &rc)
{
    float trace = ra.x + rb.y + rc.z;
    if(trace > 0)
    {
        // For a rotation 1 + trace is 4 w^2, so r is 2w and inv is 1 / (4w), which turns the
        // differences 4wx, 4wy and 4wz into components.
        float r = sqrtf(1 + trace), inv = 0.5f / r;
        w = 0.5f * r;
        x = (rc.y - rb.z) * inv;
        y = (ra.z - rc.x) * inv;
        z = (rb.x - ra.y) * inv;
    }
    else if(ra.x > rb.y && ra.x > rc.z)
    {
        // The radicand is 4 x^2 here. With no positive trace, the largest of x, y and z has a
        // square of at least 1/4, so r stays near 1 or above. The next two branches do the same
        // for y and z.
        float r = sqrtf(1 + ra.x - rb.y - rc.z), inv = 0.5f / r;
        x = 0.5f * r;
        y = (ra.y + rb.x) * inv;
        z = (rc.x + ra.z) * inv;
        w = (rc.y - rb.z) * inv;
    }
    else if(rb.y > rc.z)
    {
        float r = sqrtf(1 + rb.y - ra.x - rc.z), inv = 0.5f / r;
        x = (ra.y + rb.x) * inv;
        y = 0.5f * r;
        z = (rb.z + rc.y) * inv;
        w = (ra.z - rc.x) * inv;
    }
    else
    {
        float r = sqrtf(1 + rc.z - ra.x - rb.y), inv = 0.5f / r;
        x = (rc.x + ra.z) * inv;
        y = (rb.z + rc.y) * inv;
        z = 0.5f * r;
        w = (rb.x - ra.y) * inv;
    }
}

matrix3x4::matrix3x4(const dualquat &d)
{
    const quat &q = d.real;
    double n = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
    // Cancels any scaling of q: (0, 0, 0, 2) gives n = 4, s = 0.5 and no rotation. The real part
    // must not be zero.
    double s = 2 / n;
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // translation = 2 dual conj(real) / n
    const quat &e = d.dual;
    double tx = s * (-e.w * x + e.x * w - e.y * z + e.z * y);
    double ty = s * (-e.w * y + e.x * z + e.y * w - e.z * x);
    double tz = s * (-e.w * z - e.x * y + e.y * x + e.z * w);
    a = vec4(float(1 - s * (y * y + z * z)), float(s * (x * y - w * z)), float(s * (x * z + w * y)), float(tx));
    b = vec4(float(s * (x * y + w * z)), float(1 - s * (x * x + z * z)), float(s * (y * z - w * x)), float(ty));
    c = vec4(float(s * (x * z - w * y)), float(s * (y * z + w * x)), float(1 - s * (x * x + y * y)), float(tz));
}

// ---------------------------------------------------------------------------
// 4x4 matrices

glmatrixf &glmatrixf::mul(const glmatrixf &x, const glmatrixf &y)
{
    // Built aside because x or y may be this matrix.
    float r[16];
    loopi(4) loopj(4)
    {
        double sum = 0;
        loopk(4) sum += double(x.v[k * 4 + j]) * y.v[i * 4 + k];
        r[i * 4 + j] = float(sum);
    }
    memcpy(v, r, sizeof(v));
    return *this;
}

glmatrixf &glmatrixf::frustum(float left, float right, float bottom, float top, float znear, float zfar)
{
    float width = right - left, height = top - bottom, depth = zfar - znear;
    loopi(16) v[i] = 0;
    v[0] = 2 * znear / width;
    v[5] = 2 * znear / height;
    v[8] = (right + left) / width;
    v[9] = (top + bottom) / height;
    v[10] = -(zfar + znear) / depth;
    // Clip w becomes -z, so the divide takes z = -znear to -1 and z = -zfar to 1. With planes at 1
    // and 3, v[10] is -2 and v[14] is -3, and z = -3 gives (6 - 3) / 3 = 1.
    v[11] = -1;
    v[14] = -2 * zfar * znear / depth;
    return *this;
}

glmatrixf &glmatrixf::perspective(float fovy, float aspect, float znear, float zfar)
{
    float ydist = znear * tanf(fovy / 2 * RAD), xdist = ydist * aspect;
    return frustum(-xdist, xdist, -ydist, ydist, znear, zfar);
}

static inline float signum(float f) { return f > 0 ? 1.0f : (f < 0 ? -1.0f : 0.0f); }

// Oblique near plane: the corner of the view volume opposite the plane, q,
// decides the scale of the plane that replaces the third row.
glmatrixf &glmatrixf::clip(const plane &p, const glmatrixf &m)
{
    // Solves frustum's equations for the eye-space point whose clip position is (sign x, sign y,
    // 1, 1), so m must have the zeros and the -1 that frustum sets.
    float qx = (signum(p.x) + m.v[8]) / m.v[0],
          qy = (signum(p.y) + m.v[9]) / m.v[5],
          qz = -1,
          qw = (1 + m.v[10]) / m.v[14];
    float scale = 2 / (p.x * qx + p.y * qy + p.z * qz + p.offset * qw);
    *this = m;
    // Row 2 becomes scale * p minus row 3: a point on p gets z = -w, the near limit, while q gets
    // 2 - 1 = 1 and so stays on the far limit.
    v[2] = p.x * scale - m.v[3];
    v[6] = p.y * scale - m.v[7];
    v[10] = p.z * scale - m.v[11];
    v[14] = p.offset * scale - m.v[15];
    return *this;
}

// The 2x2 minors of rows 0 and 1 (s) and of rows 2 and 3 (c), each by
// column pair 01, 02, 03, 12, 13, 23.
struct minors
{
    double s[6], c[6];

    explicit minors(const glmatrixf &m)
    {
        static const int pairs[6][2] = { {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3} };
        loopi(6)
        {
            int p = pairs[i][0], q = pairs[i][1];
            s[i] = double(m(0, p)) * m(1, q) - double(m(1, p)) * m(0, q);
            c[i] = double(m(2, p)) * m(3, q) - double(m(3, p)) * m(2, q);
        }
    }

    double determinant() const
    {
        // Laplace expansion: s[i] meets c[5 - i], the lower minor of the other two columns, and
        // the column pairs 02 and 13 count negative.
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

float glmatrixf::determinant() const
{
    return float(minors(*this).determinant());
}

glmatrixf &glmatrixf::adjoint(const glmatrixf &m)
{
    minors n(m);
    const double *s = n.s, *c = n.c;
    double a[4][4];
    loopi(4) loopj(4) a[i][j] = m(i, j);
    double r[4][4] =
    {
        {  a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3], -a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3],
           a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3], -a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3] },
        { -a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1],  a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1],
          -a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1],  a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1] },
        {  a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0], -a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0],
           a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0], -a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0] },
        { -a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0],  a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0],
          -a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0],  a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0] },
    };
    loopi(4) loopj(4) (*this)(i, j) = float(r[i][j]);
    return *this;
}

bool glmatrixf::invert(const glmatrixf &m, float mindet)
{
    glmatrixf src(m); // m may be this matrix
    adjoint(src);
    // Row 0 of the source times column 0 of its adjoint is the determinant. This is why src is a
    // copy, although adjoint itself reads all of m before writing.
    double det = double(src.v[0]) * v[0] + double(src.v[4]) * v[1] + double(src.v[8]) * v[2] + double(src.v[12]) * v[3];
    if(fabs(det) < mindet) return false;
    double invdet = 1 / det;
    loopi(16) v[i] = float(v[i] * invdet);
    return true;
}

// ---------------------------------------------------------------------------
// Ray and segment tests

bool raysphereintersect(const vec &center, float radius, const vec &o, const vec &ray, float &dist)
{
    double dx = center.x - o.x, dy = center.y - o.y, dz = center.z - o.z;
    // Positive when o is inside the sphere. Adding b * b makes it the discriminant: a centre 5
    // ahead with radius 1 gives a = -24, b = 5, then 1, and dist 4.
    double a = double(radius) * radius - (dx * dx + dy * dy + dz * dz);
    double b = dx * ray.x + dy * ray.y + dz * ray.z;
    if(a < 0 && b < 0) return false;
    a += b * b;
    if(a < 0) return false;
    dist = float(b - sqrt(a));
    return true;
}

bool rayrectintersect(const vec &b, const vec &s, const vec &o, const vec &ray, float &dist, int &orient)
{
    // Each axis offers only the face turned toward the ray, so the first one whose crossing point
    // lies within the box is the entry. A ray going straight down enters the top, orient 5.
    loop(d, 3) if(ray[d])
    {
        float face = ray[d] > 0 ? b[d] : b[d] + s[d];
        double t = (double(face) - o[d]) / ray[d];
        int dr = R[d], dc = C[d];
        double pr = o[dr] + ray[dr] * t, pc = o[dc] + ray[dc] * t;
        if(pr < b[dr] || pr > double(b[dr]) + s[dr] || pc < b[dc] || pc > double(b[dc]) + s[dc]) continue;
        dist = float(t);
        orient = 2 * d + (ray[d] < 0 ? 1 : 0);
        return true;
    }
    return false;
}

static inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool linecylinderintersect(const vec &from, const vec &to, const vec &start, const vec &end, float radius, float &dist)
{
    double d[3], m[3], n[3];
    loopi(3)
    {
        d[i] = double(end[i]) - start[i];
        m[i] = double(from[i]) - start[i];
        n[i] = double(to[i]) - from[i];
    }
    double md = dot3(m, d), nd = dot3(n, d), dd = dot3(d, d);
    // md and md + nd place the two endpoints along the axis, 0 at start and dd at end; both beyond
    // the same cap is a miss.
    if((md < 0 && md + nd < 0) || (md > dd && md + nd > dd)) return false;
    double nn = dot3(n, n), mn = dot3(m, n), a = dd * nn - nd * nd,
           k = dot3(m, m) - double(radius) * radius, c = dd * k - md * md;
    // a is the squared length of d x n, so near 0 the segment runs along the axis: it misses when
    // outside the radius (c > 0), else the cap it faces gives dist.
    if(fabs(a) < 0.005)
    {
        if(c > 0) return false;
        if(md < 0) dist = float(-mn / nn);
        else if(md > dd) dist = float((nd - mn) / nn);
        else dist = 0;
        return true;
    }
    double t = 0;
    // Starting within the infinite cylinder leaves t at 0. Otherwise the smaller root is the
    // entry, b being half the linear coefficient.
    if(c > 0)
    {
        double b = dd * mn - nd * md, disc = b * b - a * c;
        if(disc < 0) return false;
        t = (-b - sqrt(disc)) / a;
    }
    dist = float(t);
    // The point lies before the start cap, so a segment heading for the end moves on to the cap's
    // plane. The last test there is squared distance from start less squared radius.
    if(md + t * nd < 0)
    {
        if(nd <= 0) return false;
        t = -md / nd;
        dist = float(t);
        if(k + t * (2 * mn + t * nn) > 0) return false;
    }
    else if(md + t * nd > dd)
    {
        if(nd >= 0) return false;
        t = (dd - md) / nd;
        dist = float(t);
        if(k + dd - 2 * md + t * (2 * (mn - nd) + t * nn) > 0) return false;
    }
    // dist is already written on this and some earlier misses, so it counts only when the result
    // is true.
    return t >= 0 && t <= 1;
}
