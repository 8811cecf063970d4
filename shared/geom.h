// Small value types for 3D math: vectors, planes, quaternions, dual
// quaternions and matrices, plus a few ray and segment tests.
//
// World frame: z is up, positions are in world units. The frame is
// left-handed: looking along +y with z up, +x lies on the viewer's left. Yaw 0
// looks along +y and grows toward -x; pitch is positive upward. Angles are
// kept in degrees and turned into radians with RAD.
//
// All types are plain values (no heap, no virtual operations). Default
// construction leaves the components uninitialised, as for a float, so the
// types stay trivial and may live in unions and raw buffers. Every modifier
// returns the value itself so calls chain.
#ifndef KORVEX_GEOM_H
#define KORVEX_GEOM_H

#include <cmath>
#include "tools.h"

const float RAD = 0.017453292f;

// Axis tables, indexed by a dimension d (0 x, 1 y, 2 z): the row, column and
// depth axes of a face perpendicular to d.
extern const int R[3], C[3], D[3];

struct vec2;
struct vec4;
struct ivec;
struct plane;
struct quat;
struct dualquat;
struct matrix3x3;
struct matrix3x4;
struct glmatrixf;

struct vec
{
    union
    {
        struct { float x, y, z; };
        struct { float r, g, b; };
        float v[3];
    };

    vec() = default;
    explicit vec(int a) { x = y = z = float(a); }
    explicit vec(float a) { x = y = z = a; }
    explicit vec(double a) { x = y = z = float(a); }
    vec(float a, float b, float c) { x = a; y = b; z = c; }
    explicit vec(const float *a) { x = a[0]; y = a[1]; z = a[2]; }
    explicit vec(const int *a) { x = float(a[0]); y = float(a[1]); z = float(a[2]); }
    explicit vec(const vec4 &o);
    vec(const vec2 &o, float z);
    // The unit direction of a yaw and pitch given in radians.
    vec(float yaw, float pitch)
    {
        x = -sinf(yaw) * cosf(pitch);
        y = cosf(yaw) * cosf(pitch);
        z = sinf(pitch);
    }

    float &operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    vec &set(int i, float f) { v[i] = f; return *this; }

    bool operator==(const vec &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }

    float dot(const vec &o) const { return x * o.x + y * o.y + z * o.z; }
    float dot2(const vec &o) const { return x * o.x + y * o.y; }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return sqrtf(squaredlen()); }
    float magnitude2() const { return sqrtf(x * x + y * y); }
    float squaredist(const vec &e) const { return vec(*this).sub(e).squaredlen(); }
    float dist(const vec &e) const { return sqrtf(squaredist(e)); }
    float dist(const vec &e, vec &t) const { t = *this; t.sub(e); return t.magnitude(); }
    // Quick rejection: true when some component lies more than r away from o's.
    bool reject(const vec &o, float r) const
    {
        return x > o.x + r || x < o.x - r || y > o.y + r || y < o.y - r || z > o.z + r || z < o.z - r;
    }

    vec &cross(const vec &a, const vec &b)
    {
        float cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
        x = cx; y = cy; z = cz;
        return *this;
    }
    vec &cross(const vec &o, const vec &a, const vec &b) { return cross(vec(a).sub(o), vec(b).sub(o)); }
    float scalartriple(const vec &a, const vec &b) const { return dot(vec().cross(a, b)); }

    vec &mul(const vec &o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    vec &mul(float f) { x *= f; y *= f; z *= f; return *this; }
    vec &div(const vec &o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
    vec &div(float f) { x /= f; y /= f; z /= f; return *this; }
    vec &add(const vec &o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec &add(float f) { x += f; y += f; z += f; return *this; }
    vec &sub(const vec &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec &sub(float f) { x -= f; y -= f; z -= f; return *this; }
    vec &neg() { x = -x; y = -y; z = -z; return *this; }
    vec &neg2() { x = -x; y = -y; return *this; }
    vec &min(const vec &o) { x = ::min(x, o.x); y = ::min(y, o.y); z = ::min(z, o.z); return *this; }
    vec &max(const vec &o) { x = ::max(x, o.x); y = ::max(y, o.y); z = ::max(z, o.z); return *this; }
    vec &min(float f) { x = ::min(x, f); y = ::min(y, f); z = ::min(z, f); return *this; }
    vec &max(float f) { x = ::max(x, f); y = ::max(y, f); z = ::max(z, f); return *this; }
    vec &clamp(float lo, float hi) { x = ::clamp(x, lo, hi); y = ::clamp(y, lo, hi); z = ::clamp(z, lo, hi); return *this; }

    vec &normalize() { return div(magnitude()); }
    bool isnormalized() const { float m = squaredlen(); return m > 0.99f && m < 1.01f; }
    // Scales to length k; a vector of length 1e-6 or less is left alone.
    vec &rescale(float k)
    {
        float mag = magnitude();
        if(mag > 1e-6f) mul(k / mag);
        return *this;
    }
    vec &lerp(const vec &b, float t) { x += (b.x - x) * t; y += (b.y - y) * t; z += (b.z - z) * t; return *this; }
    vec &lerp(const vec &a, const vec &b, float t) { *this = a; return lerp(b, t); }

    // Removes the component along the unit vector n.
    vec &project(const vec &n) { return sub(vec(n).mul(dot(n))); }
    // Lays the vector into the plane of normal n by its z alone, keeping x and y.
    vec &projectxydir(const vec &n)
    {
        if(n.z) z = -(x * n.x / n.z + y * n.y / n.z);
        return *this;
    }
    // Projects onto a floor of unit normal n, keeping the horizontal heading:
    // the length becomes that of the plain projection.
    vec &projectxy(const vec &n)
    {
        float m = squaredlen(), k = dot(n);
        return projectxydir(n).rescale(sqrtf(::max(m - k * k, 0.0f)));
    }
    // As projectxy, but the part along n counts only up to threshold.
    vec &projectxy(const vec &n, float threshold)
    {
        float m = squaredlen(), k = ::min(dot(n), threshold);
        return projectxydir(n).rescale(sqrtf(::max(m - k * k, 0.0f)));
    }
    // Mirrors about the plane through the origin of unit normal n.
    vec &reflect(const vec &n) { return sub(vec(n).mul(2 * dot(n))); }
    vec &reflectz(float rz) { z = 2 * rz - z; return *this; }

    // Right-handed rotations by cosine c and sine s, or by an angle in radians.
    vec &rotate_around_z(float c, float s) { float rx = x, ry = y; x = c * rx - s * ry; y = s * rx + c * ry; return *this; }
    vec &rotate_around_x(float c, float s) { float ry = y, rz = z; y = c * ry - s * rz; z = s * ry + c * rz; return *this; }
    vec &rotate_around_y(float c, float s) { float rx = x, rz = z; x = c * rx + s * rz; z = c * rz - s * rx; return *this; }
    vec &rotate_around_z(float angle) { return rotate_around_z(cosf(angle), sinf(angle)); }
    vec &rotate_around_x(float angle) { return rotate_around_x(cosf(angle), sinf(angle)); }
    vec &rotate_around_y(float angle) { return rotate_around_y(cosf(angle), sinf(angle)); }
    // About a unit axis d (Rodrigues' formula).
    vec &rotate(float c, float s, const vec &d)
    {
        vec p = *this, t = vec().cross(d, p);
        float k = d.dot(p) * (1 - c);
        x = p.x * c + t.x * s + d.x * k;
        y = p.y * c + t.y * s + d.y * k;
        z = p.z * c + t.z * s + d.z * k;
        return *this;
    }
    vec &rotate(float angle, const vec &d) { return rotate(cosf(angle), sinf(angle), d); }

    // Some vector perpendicular to d (not normalised): with i the axis of d's
    // largest component (ties to the later axis), component i takes d's next
    // component, the next component takes -d[i], the third is 0.
    vec &orthogonal(const vec &d)
    {
        int i = fabsf(d.x) > fabsf(d.y) ? (fabsf(d.x) > fabsf(d.z) ? 0 : 2) : (fabsf(d.y) > fabsf(d.z) ? 1 : 2);
        v[i] = d[(i + 1) % 3];
        v[(i + 1) % 3] = -d[i];
        v[(i + 2) % 3] = 0;
        return *this;
    }
    // Makes a and b unit vectors perpendicular to this unit vector and to
    // each other (b also loses its part along a).
    void orthonormalize(vec &a, vec &b) const
    {
        a.project(*this).normalize();
        b.project(*this).project(a).normalize();
    }
};

// Yaw and pitch in degrees of a direction, as the movement code reads them.
static inline void vectoyawpitch(const vec &v, float &yaw, float &pitch)
{
    yaw = -atan2f(v.x, v.y) / RAD;
    pitch = asinf(v.z / v.magnitude()) / RAD;
}

struct vec2
{
    union
    {
        struct { float x, y; };
        float v[2];
    };

    vec2() = default;
    vec2(float a, float b) { x = a; y = b; }
    explicit vec2(const vec &o) { x = o.x; y = o.y; }
    explicit vec2(const vec4 &o);

    float &operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    bool operator==(const vec2 &o) const { return x == o.x && y == o.y; }
    bool operator!=(const vec2 &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0; }

    float dot(const vec2 &o) const { return x * o.x + y * o.y; }
    float cross(const vec2 &o) const { return x * o.y - y * o.x; }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return sqrtf(squaredlen()); }
    vec2 &normalize() { return mul(1 / magnitude()); }

    vec2 &mul(float f) { x *= f; y *= f; return *this; }
    vec2 &mul(const vec2 &o) { x *= o.x; y *= o.y; return *this; }
    vec2 &add(float f) { x += f; y += f; return *this; }
    vec2 &add(const vec2 &o) { x += o.x; y += o.y; return *this; }
    vec2 &sub(float f) { x -= f; y -= f; return *this; }
    vec2 &sub(const vec2 &o) { x -= o.x; y -= o.y; return *this; }
    vec2 &neg() { x = -x; y = -y; return *this; }
    vec2 &lerp(const vec2 &b, float t) { x += (b.x - x) * t; y += (b.y - y) * t; return *this; }
};

inline vec::vec(const vec2 &o, float c) { x = o.x; y = o.y; z = c; }

struct vec4
{
    union
    {
        struct { float x, y, z, w; };
        struct { float r, g, b, a; };
        float v[4];
    };

    vec4() = default;
    explicit vec4(const vec &p, float d = 0) { x = p.x; y = p.y; z = p.z; w = d; }
    vec4(float a, float b, float c, float d) { x = a; y = b; z = c; w = d; }
    explicit vec4(const float *f) { x = f[0]; y = f[1]; z = f[2]; w = f[3]; }

    float &operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    bool operator==(const vec4 &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vec4 &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0 && w == 0; }

    float dot3(const vec4 &o) const { return x * o.x + y * o.y + z * o.z; }
    float dot3(const vec &o) const { return x * o.x + y * o.y + z * o.z; }
    float dot(const vec4 &o) const { return dot3(o) + w * o.w; }
    // A point tested against a plane equation.
    float dot(const vec &o) const { return dot3(o) + w; }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return sqrtf(squaredlen()); }
    float magnitude3() const { return sqrtf(dot3(*this)); }
    vec4 &normalize() { return mul(1 / magnitude()); }

    vec4 &lerp(const vec4 &b, float t)
    {
        x += (b.x - x) * t; y += (b.y - y) * t; z += (b.z - z) * t; w += (b.w - w) * t;
        return *this;
    }
    vec4 &lerp(const vec4 &a, const vec4 &b, float t) { *this = a; return lerp(b, t); }

    vec4 &mul3(float f) { x *= f; y *= f; z *= f; return *this; }
    vec4 &mul(float f) { mul3(f); w *= f; return *this; }
    vec4 &mul(const vec4 &o) { x *= o.x; y *= o.y; z *= o.z; w *= o.w; return *this; }
    vec4 &div3(float f) { x /= f; y /= f; z /= f; return *this; }
    vec4 &div(float f) { div3(f); w /= f; return *this; }
    vec4 &add(const vec4 &o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    vec4 &add(float f) { x += f; y += f; z += f; w += f; return *this; }
    vec4 &addw(float f) { w += f; return *this; }
    vec4 &sub(const vec4 &o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    vec4 &sub(float f) { x -= f; y -= f; z -= f; w -= f; return *this; }
    vec4 &subw(float f) { w -= f; return *this; }
    vec4 &neg3() { x = -x; y = -y; z = -z; return *this; }
    vec4 &neg() { neg3(); w = -w; return *this; }
    vec4 &setxyz(const vec &o) { x = o.x; y = o.y; z = o.z; return *this; }
};

inline vec::vec(const vec4 &o) { x = o.x; y = o.y; z = o.z; }
inline vec2::vec2(const vec4 &o) { x = o.x; y = o.y; }

struct plane : vec
{
    float offset;

    plane() = default;
    plane(const vec &n, float off) : vec(n), offset(off) {}
    explicit plane(const vec4 &p) : vec(p), offset(p.w) {}
    // Normal along axis d.
    plane(int d, float off) : vec(0.0f), offset(off) { v[d] = 1; }
    plane(float a, float b, float c, float d) : vec(a, b, c), offset(d) {}

    bool operator==(const plane &p) const { return x == p.x && y == p.y && z == p.z && offset == p.offset; }
    bool operator!=(const plane &p) const { return !(*this == p); }

    float dist(const vec &p) const { return dot(p) + offset; }
    float dist(const vec4 &p) const { return p.dot3(*this) + p.w * offset; }

    plane &toplane(const vec &n, const vec &p)
    {
        x = n.x; y = n.y; z = n.z;
        offset = -dot(p);
        return *this;
    }
    // The plane through three points; false when they span no plane.
    bool toplane(const vec &a, const vec &b, const vec &c)
    {
        cross(a, b, c);
        float mag = magnitude();
        if(!mag) return false;
        div(mag);
        offset = -dot(a);
        return true;
    }
    // Distance along the ray (of any length) to the plane; false when the
    // ray runs parallel to it or the plane lies behind the origin.
    bool rayintersect(const vec &o, const vec &ray, float &dist) const
    {
        float cosalpha = dot(ray);
        if(cosalpha == 0) return false;
        float t = -(offset + dot(o)) / cosalpha;
        if(t < 0) return false;
        dist = t;
        return true;
    }

    // Mirrors the plane about the horizontal plane at height rz.
    plane &reflectz(float rz)
    {
        offset += 2 * rz * z;
        z = -z;
        return *this;
    }
    plane &invert() { neg(); offset = -offset; return *this; }
    // The plane of the space scaled by k about the origin.
    plane &scale(float k) { offset *= k; return *this; }
    // The plane moved by p.
    plane &translate(const vec &p) { offset -= dot(p); return *this; }
    plane &normalize()
    {
        float mag = magnitude();
        div(mag);
        offset /= mag;
        return *this;
    }

    // Height at which the vertical line through p meets the plane, and the
    // differences to it: zdelta is the height change from the origin's column
    // to p's, zdist how far p lies above the plane.
    float zintersect(const vec &p) const { return -(x * p.x + y * p.y + offset) / z; }
    float zdelta(const vec &p) const { return -(x * p.x + y * p.y) / z; }
    float zdist(const vec &p) const { return p.z - zintersect(p); }
};

// A coordinate that a file or a script decided (a model's box, a position)
// as an int of at most 2^24 either way, NaN as 0: a sum of a few of them
// stays within int, whatever the value was.
inline int boundedint(float v)
{
    const float limit = 16777216.0f;
    if(v < limit && v > -limit) return int(v);
    return v >= limit ? int(limit) : v <= -limit ? -int(limit) : 0;
}

struct ivec
{
    union
    {
        struct { int x, y, z; };
        struct { int r, g, b; };
        int v[3];
    };

    ivec() = default;
    explicit ivec(const vec &p) { x = int(p.x); y = int(p.y); z = int(p.z); }
    explicit ivec(int a) { x = y = z = a; }
    ivec(int a, int b, int c) { x = a; y = b; z = c; }
    // Corner of child octant i (bit 0 x, bit 1 y, bit 2 z) of the cell at
    // (cx, cy, cz) with children of the given size.
    ivec(int i, int cx, int cy, int cz, int size)
    {
        x = cx + ((i & 1) >> 0) * size;
        y = cy + ((i & 2) >> 1) * size;
        z = cz + ((i & 4) >> 2) * size;
    }
    ivec(int i, const ivec &co, int size) : ivec(i, co.x, co.y, co.z, size) {}
    // Row on axis R[d], column on C[d], depth on D[d].
    ivec(int d, int row, int col, int depth)
    {
        v[R[d]] = row;
        v[C[d]] = col;
        v[D[d]] = depth;
    }

    int &operator[](int i) { return v[i]; }
    int operator[](int i) const { return v[i]; }
    bool operator==(const ivec &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ivec &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }

    vec tovec() const { return vec(float(x), float(y), float(z)); }
    // The octant of a direction: one bit per positive component.
    int toint() const { return (x > 0 ? 1 : 0) | (y > 0 ? 2 : 0) | (z > 0 ? 4 : 0); }

    ivec &shl(int n) { x <<= n; y <<= n; z <<= n; return *this; }
    ivec &shr(int n) { x >>= n; y >>= n; z >>= n; return *this; }
    ivec &mul(int n) { x *= n; y *= n; z *= n; return *this; }
    ivec &mul(const ivec &o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
    ivec &div(int n) { x /= n; y /= n; z /= n; return *this; }
    ivec &div(const ivec &o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
    ivec &add(int n) { x += n; y += n; z += n; return *this; }
    ivec &add(const ivec &o) { x += o.x; y += o.y; z += o.z; return *this; }
    ivec &sub(int n) { x -= n; y -= n; z -= n; return *this; }
    ivec &sub(const ivec &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    ivec &mask(int m) { x &= m; y &= m; z &= m; return *this; }
    ivec &neg() { x = -x; y = -y; z = -z; return *this; }
    ivec &min(const ivec &o) { x = ::min(x, o.x); y = ::min(y, o.y); z = ::min(z, o.z); return *this; }
    ivec &max(const ivec &o) { x = ::max(x, o.x); y = ::max(y, o.y); z = ::max(z, o.z); return *this; }
    ivec &min(int n) { x = ::min(x, n); y = ::min(y, n); z = ::min(z, n); return *this; }
    ivec &max(int n) { x = ::max(x, n); y = ::max(y, n); z = ::max(z, n); return *this; }
    ivec &cross(const ivec &a, const ivec &b)
    {
        int cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
        x = cx; y = cy; z = cz;
        return *this;
    }
    int dot(const ivec &o) const { return x * o.x + y * o.y + z * o.z; }
    float dist(const plane &p) const { return x * p.x + y * p.y + z * p.z + p.offset; }
};

struct bvec
{
    union
    {
        struct { uchar x, y, z; };
        struct { uchar r, g, b; };
        uchar v[3];
    };

    bvec() = default;
    bvec(uchar a, uchar b, uchar c) { x = a; y = b; z = c; }
    // Maps each component of a unit vector from -1..1 onto 0..255.
    explicit bvec(const vec &n) { x = tobyte(n.x); y = tobyte(n.y); z = tobyte(n.z); }

    uchar &operator[](int i) { return v[i]; }
    uchar operator[](int i) const { return v[i]; }
    bool operator==(const bvec &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const bvec &o) const { return !(*this == o); }
    bool iszero() const { return x == 0 && y == 0 && z == 0; }

    vec tovec() const { return vec(x * (2.0f / 255.0f) - 1, y * (2.0f / 255.0f) - 1, z * (2.0f / 255.0f) - 1); }

    bvec &lerp(const bvec &a, const bvec &b, float t)
    {
        x = uchar(a.x + (b.x - a.x) * t);
        y = uchar(a.y + (b.y - a.y) * t);
        z = uchar(a.z + (b.z - a.z) * t);
        return *this;
    }
    // Negates a packed direction.
    bvec &flip() { x = uchar(255 - x); y = uchar(255 - y); z = uchar(255 - z); return *this; }

    static uchar tobyte(float f) { return uchar(::clamp((f + 1) * (255.0f / 2.0f), 0.0f, 255.0f)); }
};

struct usvec
{
    union
    {
        struct { ushort x, y, z; };
        ushort v[3];
    };

    ushort &operator[](int i) { return v[i]; }
    ushort operator[](int i) const { return v[i]; }
};

struct matrix3x3
{
    vec a, b, c;

    matrix3x3() = default;
    matrix3x3(const vec &a, const vec &b, const vec &c) : a(a), b(b), c(c) {}
    // Rotation by angle radians about a unit axis.
    matrix3x3(float angle, const vec &axis) { rotate(angle, axis); }
    explicit matrix3x3(const quat &q);

    bool operator==(const matrix3x3 &m) const { return a == m.a && b == m.b && c == m.c; }

    matrix3x3 &identity()
    {
        a = vec(1, 0, 0); b = vec(0, 1, 0); c = vec(0, 0, 1);
        return *this;
    }
    // this = m * n (n applies first).
    matrix3x3 &mul(const matrix3x3 &m, const matrix3x3 &n)
    {
        vec ca(n.a.x, n.b.x, n.c.x), cb(n.a.y, n.b.y, n.c.y), cc(n.a.z, n.b.z, n.c.z);
        matrix3x3 r(vec(m.a.dot(ca), m.a.dot(cb), m.a.dot(cc)),
                    vec(m.b.dot(ca), m.b.dot(cb), m.b.dot(cc)),
                    vec(m.c.dot(ca), m.c.dot(cb), m.c.dot(cc)));
        return *this = r;
    }
    matrix3x3 &mul(const matrix3x3 &n) { return mul(matrix3x3(*this), n); }
    // this = m * transpose(n)
    matrix3x3 &multranspose(const matrix3x3 &m, const matrix3x3 &n)
    {
        matrix3x3 r(vec(m.a.dot(n.a), m.a.dot(n.b), m.a.dot(n.c)),
                    vec(m.b.dot(n.a), m.b.dot(n.b), m.b.dot(n.c)),
                    vec(m.c.dot(n.a), m.c.dot(n.b), m.c.dot(n.c)));
        return *this = r;
    }
    // this = transpose(m) * n
    matrix3x3 &transposemul(const matrix3x3 &m, const matrix3x3 &n)
    {
        matrix3x3 t;
        t.transpose(m);
        return mul(t, n);
    }
    matrix3x3 &transpose(const matrix3x3 &m)
    {
        matrix3x3 r(vec(m.a.x, m.b.x, m.c.x), vec(m.a.y, m.b.y, m.c.y), vec(m.a.z, m.b.z, m.c.z));
        return *this = r;
    }
    matrix3x3 &transpose() { return transpose(matrix3x3(*this)); }

    // Sets the matrix to the rotation about a unit axis.
    matrix3x3 &rotate(float ck, float sk, const vec &axis)
    {
        float t = 1 - ck;
        const vec &u = axis;
        a = vec(u.x * u.x * t + ck, u.x * u.y * t - u.z * sk, u.x * u.z * t + u.y * sk);
        b = vec(u.y * u.x * t + u.z * sk, u.y * u.y * t + ck, u.y * u.z * t - u.x * sk);
        c = vec(u.z * u.x * t - u.y * sk, u.z * u.y * t + u.x * sk, u.z * u.z * t + ck);
        return *this;
    }
    matrix3x3 &rotate(float angle, const vec &axis) { return rotate(cosf(angle), sinf(angle), axis); }
    // The angle (radians) and unit axis of a rotation matrix. Below the
    // threshold the axis is taken from the diagonal (angles near 0 or pi).
    void calcangleaxis(float &angle, vec &axis, float threshold = 1e-4f) const;

    vec transform(const vec &o) const { return vec(a.dot(o), b.dot(o), c.dot(o)); }
    vec transposedtransform(const vec &o) const
    {
        return vec(a).mul(o.x).add(vec(b).mul(o.y)).add(vec(c).mul(o.z));
    }
};

struct quat : vec4
{
    quat() = default;
    quat(float a, float b, float c, float d) : vec4(a, b, c, d) {}
    // Rotation by angle radians about a unit axis.
    quat(const vec &axis, float angle)
    {
        float s = sinf(angle / 2);
        x = axis.x * s; y = axis.y * s; z = axis.z * s;
        w = cosf(angle / 2);
    }
    // From the vector part alone; the scalar part is rebuilt by restorew.
    explicit quat(const vec &v) { x = v.x; y = v.y; z = v.z; restorew(); }
    explicit quat(const matrix3x3 &m) { fromrows(m.a, m.b, m.c); }
    explicit quat(const matrix3x4 &m);
    explicit quat(const vec4 &o) : vec4(o) {}

    // w = -sqrt(1 - |xyz|^2), or 0 when that radicand is negative.
    void restorew()
    {
        float r = 1 - x * x - y * y - z * z;
        w = r < 0 ? 0 : -sqrtf(r);
    }

    quat &add(const quat &o) { vec4::add(o); return *this; }
    quat &sub(const quat &o) { vec4::sub(o); return *this; }
    quat &mul(float k) { vec4::mul(k); return *this; }
    quat &neg() { vec4::neg(); return *this; }
    quat &normalize() { vec4::normalize(); return *this; }
    // this = p * o (Hamilton product)
    quat &mul(const quat &p, const quat &o)
    {
        quat r(p.w * o.x + p.x * o.w + p.y * o.z - p.z * o.y,
               p.w * o.y - p.x * o.z + p.y * o.w + p.z * o.x,
               p.w * o.z + p.x * o.y - p.y * o.x + p.z * o.w,
               p.w * o.w - p.x * o.x - p.y * o.y - p.z * o.z);
        return *this = r;
    }
    quat &mul(const quat &o) { return mul(quat(*this), o); }
    // The conjugate, the inverse of a unit rotation.
    quat &invert() { neg3(); return *this; }

    // The angle (radians) and unit axis; (0, 0, 1) for no rotation.
    void calcangleaxis(float &angle, vec &axis) const
    {
        float rr = x * x + y * y + z * z;
        if(rr > 0)
        {
            angle = 2 * acosf(::clamp(w, -1.0f, 1.0f));
            axis = vec(x, y, z).div(sqrtf(rr));
        }
        else
        {
            angle = 0;
            axis = vec(0, 0, 1);
        }
    }

    // v + 2 q.xyz x (q.xyz x v + w v)
    vec rotate(const vec &v) const
    {
        vec u(x, y, z);
        return vec().cross(u, vec().cross(u, v).add(vec(v).mul(w))).mul(2).add(v);
    }
    vec invertedrotate(const vec &v) const
    {
        vec u(x, y, z);
        return vec().cross(u, vec().cross(u, v).sub(vec(v).mul(w))).mul(2).add(v);
    }

private:
    void fromrows(const vec &ra, const vec &rb, const vec &rc);
};

struct dualquat
{
    quat real, dual;

    dualquat() = default;
    dualquat(const quat &q, const vec &p) : real(q) { dual = translation(p, q); }
    explicit dualquat(const quat &q) : real(q), dual(0, 0, 0, 0) {}
    explicit dualquat(const matrix3x4 &m);

    dualquat &mul(float k) { real.mul(k); dual.mul(k); return *this; }
    dualquat &add(const dualquat &d) { real.add(d.real); dual.add(d.dual); return *this; }
    dualquat &lerp(const dualquat &to, float t) { real.lerp(to.real, t); dual.lerp(to.dual, t); return *this; }
    dualquat &lerp(const dualquat &from, const dualquat &to, float t) { *this = from; return lerp(to, t); }
    // Adds k times d.
    dualquat &accumulate(const dualquat &d, float k)
    {
        real.add(quat(d.real).mul(k));
        dual.add(quat(d.dual).mul(k));
        return *this;
    }

    // Conjugates both parts, then takes the real part's share out of the dual.
    dualquat &invert()
    {
        real.invert();
        dual.invert();
        dual.sub(quat(real).mul(2 * real.dot(dual)));
        return *this;
    }

    // this = a * b: b applies first.
    dualquat &mul(const dualquat &a, const dualquat &b)
    {
        quat r, d1, d2;
        r.mul(a.real, b.real);
        d1.mul(a.real, b.dual);
        d2.mul(a.dual, b.real);
        real = r;
        dual = d1.add(d2);
        return *this;
    }
    dualquat &mul(const dualquat &b) { return mul(dualquat(*this), b); }

    // real = q * real, dual = conj(q) * dual
    dualquat &mulorient(const quat &q)
    {
        real.mul(q, quat(real));
        dual.mul(quat(q).invert(), quat(dual));
        return *this;
    }
    // mulorient taken in the frame of base.
    dualquat &mulorient(const quat &q, const dualquat &base)
    {
        dualquat inv(base);
        inv.invert();
        mul(inv, dualquat(*this));
        mulorient(q);
        return mul(base, dualquat(*this));
    }

    dualquat &normalize()
    {
        float invlen = 1 / real.magnitude();
        return mul(invlen);
    }
    // Moves the transform by p after it applies.
    dualquat &translate(const vec &p)
    {
        dual.add(translation(p, real));
        return *this;
    }
    // Scales the translation part.
    dualquat &scale(float k) { dual.mul(k); return *this; }

    // Negates all eight components when real points away from d.real, so a
    // blend of the two takes the shorter arc.
    dualquat &fixantipodal(const dualquat &d)
    {
        if(real.dot(d.real) < 0) { real.neg(); dual.neg(); }
        return *this;
    }

    // p + 2 (r x (r x p + rw p + d) + rw d - dw r), r and d the vector parts.
    vec transform(const vec &p) const
    {
        vec r(real.x, real.y, real.z), d(dual.x, dual.y, dual.z);
        vec inner = vec().cross(r, p).add(vec(p).mul(real.w)).add(d);
        return vec().cross(r, inner).add(vec(d).mul(real.w)).sub(vec(r).mul(dual.w)).mul(2).add(p);
    }
    vec transposedtransform(const vec &p) const
    {
        dualquat inv(*this);
        inv.invert();
        return inv.transform(p);
    }
    vec transformnormal(const vec &n) const { return real.rotate(n); }
    vec transposedtransformnormal(const vec &n) const { return real.invertedrotate(n); }
    // 2 (dual * conj(real)), of a unit transform.
    vec gettranslation() const
    {
        quat t;
        t.mul(dual, quat(real).invert());
        return vec(t.x, t.y, t.z).mul(2);
    }

    // 0.5 (p, 0) * q
    static quat translation(const vec &p, const quat &q)
    {
        return quat(0.5f * (p.x * q.w + p.y * q.z - p.z * q.y),
                    0.5f * (p.y * q.w - p.x * q.z + p.z * q.x),
                    0.5f * (p.x * q.y - p.y * q.x + p.z * q.w),
                    -0.5f * (p.x * q.x + p.y * q.y + p.z * q.z));
    }
};

// Affine transform: three rows, each row's w the translation.
struct matrix3x4
{
    vec4 a, b, c;

    matrix3x4() = default;
    matrix3x4(const vec4 &a, const vec4 &b, const vec4 &c) : a(a), b(b), c(c) {}
    matrix3x4(const matrix3x3 &rot, const vec &trans)
        : a(rot.a, trans.x), b(rot.b, trans.y), c(rot.c, trans.z) {}
    matrix3x4(const quat &q, const vec &trans) : matrix3x4(matrix3x3(q), trans) {}
    // An unnormalised blend still yields a rotation: the parts are divided by
    // the squared length of the real part.
    explicit matrix3x4(const dualquat &d);

    bool operator==(const matrix3x4 &m) const { return a == m.a && b == m.b && c == m.c; }

    matrix3x4 &identity()
    {
        a = vec4(1, 0, 0, 0); b = vec4(0, 1, 0, 0); c = vec4(0, 0, 1, 0);
        return *this;
    }

    matrix3x4 &mul(float k) { a.mul(k); b.mul(k); c.mul(k); return *this; }
    // Scales the linear part (uniformly, or column by column).
    matrix3x4 &scale(float k) { a.mul3(k); b.mul3(k); c.mul3(k); return *this; }
    matrix3x4 &scale(const vec &k)
    {
        a.mul(vec4(k, 1)); b.mul(vec4(k, 1)); c.mul(vec4(k, 1));
        return *this;
    }
    // Moves the output by p (a translation after the transform).
    matrix3x4 &translate(const vec &p) { a.w += p.x; b.w += p.y; c.w += p.z; return *this; }
    matrix3x4 &translate(const vec &p, float k) { return translate(vec(p).mul(k)); }
    // A translation by k p before the transform: p is carried through the
    // linear part.
    matrix3x4 &transformedtranslate(const vec &p, float k = 1)
    {
        return translate(transformnormal(p), k);
    }
    // Adds k times m.
    matrix3x4 &accumulate(const matrix3x4 &m, float k)
    {
        a.add(vec4(m.a).mul(k)); b.add(vec4(m.b).mul(k)); c.add(vec4(m.c).mul(k));
        return *this;
    }
    // Unit rows in the linear part; the translation stays.
    matrix3x4 &normalize()
    {
        a.div3(a.magnitude3()); b.div3(b.magnitude3()); c.div3(c.magnitude3());
        return *this;
    }
    matrix3x4 &lerp(const matrix3x4 &to, float t) { a.lerp(to.a, t); b.lerp(to.b, t); c.lerp(to.c, t); return *this; }
    matrix3x4 &lerp(const matrix3x4 &from, const matrix3x4 &to, float t) { *this = from; return lerp(to, t); }

    // this = m * n: n applies first.
    matrix3x4 &mul(const matrix3x4 &m, const matrix3x4 &n)
    {
        matrix3x4 r(mulrow(m.a, n), mulrow(m.b, n), mulrow(m.c, n));
        return *this = r;
    }
    matrix3x4 &mul(const matrix3x4 &n) { return mul(matrix3x4(*this), n); }
    matrix3x4 &mul(const matrix3x3 &rot, const vec &trans, const matrix3x4 &n) { return mul(matrix3x4(rot, trans), n); }
    // Turns the linear part by m (applied after it); the translation stays.
    matrix3x4 &mulorient(const matrix3x3 &m)
    {
        vec ca(a.x, b.x, c.x), cb(a.y, b.y, c.y), cc(a.z, b.z, c.z);
        matrix3x4 r(vec4(m.a.dot(ca), m.a.dot(cb), m.a.dot(cc), a.w),
                    vec4(m.b.dot(ca), m.b.dot(cb), m.b.dot(cc), b.w),
                    vec4(m.c.dot(ca), m.c.dot(cb), m.c.dot(cc), c.w));
        return *this = r;
    }

    // The inverse of a rigid transform: transposed rotation, translation
    // carried back through it.
    matrix3x4 &transpose(const matrix3x4 &o)
    {
        vec t = o.gettranslation();
        matrix3x4 r(vec4(o.a.x, o.b.x, o.c.x, 0), vec4(o.a.y, o.b.y, o.c.y, 0), vec4(o.a.z, o.b.z, o.c.z, 0));
        r.a.w = -r.a.dot3(t); r.b.w = -r.b.dot3(t); r.c.w = -r.c.dot3(t);
        return *this = r;
    }
    matrix3x4 &transpose() { return transpose(matrix3x4(*this)); }
    // this = transpose(m) * n
    matrix3x4 &transposemul(const matrix3x4 &m, const matrix3x4 &n)
    {
        matrix3x4 t;
        t.transpose(m);
        return mul(t, n);
    }

    // Rotations (radians, or cosine and sine) applied before the transform.
    matrix3x4 &rotate_around_x(float ck, float sk) { return mulrotation(matrix3x3(vec(1, 0, 0), vec(0, ck, -sk), vec(0, sk, ck))); }
    matrix3x4 &rotate_around_y(float ck, float sk) { return mulrotation(matrix3x3(vec(ck, 0, sk), vec(0, 1, 0), vec(-sk, 0, ck))); }
    matrix3x4 &rotate_around_z(float ck, float sk) { return mulrotation(matrix3x3(vec(ck, -sk, 0), vec(sk, ck, 0), vec(0, 0, 1))); }
    matrix3x4 &rotate_around_x(float angle) { return rotate_around_x(cosf(angle), sinf(angle)); }
    matrix3x4 &rotate_around_y(float angle) { return rotate_around_y(cosf(angle), sinf(angle)); }
    matrix3x4 &rotate_around_z(float angle) { return rotate_around_z(cosf(angle), sinf(angle)); }
    matrix3x4 &rotate(float ck, float sk, const vec &axis) { return mulrotation(matrix3x3().rotate(ck, sk, axis)); }
    matrix3x4 &rotate(float angle, const vec &axis) { return rotate(cosf(angle), sinf(angle), axis); }

    vec transform(const vec &p) const { return vec(a.dot(p), b.dot(p), c.dot(p)); }
    vec transformnormal(const vec &n) const { return vec(a.dot3(n), b.dot3(n), c.dot3(n)); }
    // The inverse of a rigid transform applied to a point or a direction.
    vec transposedtransform(const vec &p) const { return transposedtransformnormal(vec(p).sub(gettranslation())); }
    vec transposedtransformnormal(const vec &n) const
    {
        return vec(a.x * n.x + b.x * n.y + c.x * n.z, a.y * n.x + b.y * n.y + c.y * n.z, a.z * n.x + b.z * n.y + c.z * n.z);
    }
    // Lengths of the columns of the linear part.
    vec getscale() const
    {
        return vec(sqrtf(a.x * a.x + b.x * b.x + c.x * c.x), sqrtf(a.y * a.y + b.y * b.y + c.y * c.y), sqrtf(a.z * a.z + b.z * b.z + c.z * c.z));
    }
    vec gettranslation() const { return vec(a.w, b.w, c.w); }

private:
    static vec4 mulrow(const vec4 &r, const matrix3x4 &n)
    {
        return vec4(r.x * n.a.x + r.y * n.b.x + r.z * n.c.x,
                    r.x * n.a.y + r.y * n.b.y + r.z * n.c.y,
                    r.x * n.a.z + r.y * n.b.z + r.z * n.c.z,
                    r.x * n.a.w + r.y * n.b.w + r.z * n.c.w + r.w);
    }
    matrix3x4 &mulrotation(const matrix3x3 &rot) { return mul(matrix3x4(*this), matrix3x4(rot, vec(0.0f))); }
};

// 4x4 matrix in the graphics library's column-major order: element (row r,
// column c) is v[c*4 + r]. Rotations, translations and scales multiply on
// the right, as the fixed-function matrix calls do; rotation angles are in
// degrees here.
struct glmatrixf
{
    float v[16];

    glmatrixf() = default;
    explicit glmatrixf(const float *m) { memcpy(v, m, sizeof(v)); }
    // Four columns.
    glmatrixf(const vec4 &c0, const vec4 &c1, const vec4 &c2, const vec4 &c3 = vec4(0, 0, 0, 1))
    {
        setcolumn(0, c0); setcolumn(1, c1); setcolumn(2, c2); setcolumn(3, c3);
    }
    explicit glmatrixf(const matrix3x4 &m)
    {
        setcolumn(0, vec4(m.a.x, m.b.x, m.c.x, 0));
        setcolumn(1, vec4(m.a.y, m.b.y, m.c.y, 0));
        setcolumn(2, vec4(m.a.z, m.b.z, m.c.z, 0));
        setcolumn(3, vec4(m.a.w, m.b.w, m.c.w, 1));
    }

    float &operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
    float &operator()(int row, int col) { return v[col * 4 + row]; }
    float operator()(int row, int col) const { return v[col * 4 + row]; }
    bool operator==(const glmatrixf &m) const { loopi(16) if(v[i] != m.v[i]) return false; return true; }
    bool operator!=(const glmatrixf &m) const { return !(*this == m); }

    glmatrixf &identity()
    {
        loopi(16) v[i] = (i % 5) ? 0.0f : 1.0f;
        return *this;
    }

    // this = a * b
    glmatrixf &mul(const glmatrixf &a, const glmatrixf &b);
    glmatrixf &mul(const glmatrixf &b) { return mul(glmatrixf(*this), b); }

    glmatrixf &rotate(float ck, float sk, const vec &axis)
    {
        matrix3x3 r;
        r.rotate(ck, sk, axis);
        return mul(glmatrixf(matrix3x4(r, vec(0.0f))));
    }
    glmatrixf &rotate(float angle, const vec &axis) { return rotate(cosf(angle * RAD), sinf(angle * RAD), axis); }
    glmatrixf &rotate_around_x(float angle) { return rotate(angle, vec(1, 0, 0)); }
    glmatrixf &rotate_around_y(float angle) { return rotate(angle, vec(0, 1, 0)); }
    glmatrixf &rotate_around_z(float angle) { return rotate(angle, vec(0, 0, 1)); }

    glmatrixf &translate(float x, float y, float z)
    {
        loopi(4) v[12 + i] += v[i] * x + v[4 + i] * y + v[8 + i] * z;
        return *this;
    }
    glmatrixf &translate(const vec &p) { return translate(p.x, p.y, p.z); }
    // A translation by k p, carried through the matrix like translate.
    glmatrixf &transformedtranslate(const vec &p, float k = 1) { return translate(vec(p).mul(k)); }
    glmatrixf &scale(float x, float y, float z)
    {
        loopi(4) { v[i] *= x; v[4 + i] *= y; v[8 + i] *= z; }
        return *this;
    }
    glmatrixf &scale(float k) { return scale(k, k, k); }
    // Mirrors about the horizontal plane at height z before the transform.
    glmatrixf &reflectz(float z)
    {
        translate(0, 0, 2 * z);
        return scale(1, 1, -1);
    }
    // Maps clip coordinates -1..1 onto texture coordinates (offset - scale
    // .. offset + scale) after the transform.
    glmatrixf &projective(float s = 0.5f, float o = 0.5f)
    {
        loopi(4)
        {
            float w = v[i * 4 + 3];
            loopj(3) v[i * 4 + j] = v[i * 4 + j] * s + w * o;
        }
        return *this;
    }
    glmatrixf &transpose(const glmatrixf &m)
    {
        loopi(4) loopj(4) v[i * 4 + j] = m.v[j * 4 + i];
        return *this;
    }
    glmatrixf &transpose() { return transpose(glmatrixf(*this)); }

    glmatrixf &frustum(float left, float right, float bottom, float top, float znear, float zfar);
    // fovy in degrees.
    glmatrixf &perspective(float fovy, float aspect, float znear, float zfar);
    // The projection m with its near plane replaced by p (a plane in eye
    // space), for clipping at a reflection plane.
    glmatrixf &clip(const plane &p, const glmatrixf &m);

    float transformx(const vec &p) const { return p.x * v[0] + p.y * v[4] + p.z * v[8] + v[12]; }
    float transformy(const vec &p) const { return p.x * v[1] + p.y * v[5] + p.z * v[9] + v[13]; }
    float transformz(const vec &p) const { return p.x * v[2] + p.y * v[6] + p.z * v[10] + v[14]; }
    float transformw(const vec &p) const { return p.x * v[3] + p.y * v[7] + p.z * v[11] + v[15]; }
    vec4 transform(const vec &p) const { return vec4(transformx(p), transformy(p), transformz(p), transformw(p)); }
    vec4 transform(const vec4 &p) const
    {
        return vec4(getrow(0).dot(p), getrow(1).dot(p), getrow(2).dot(p), getrow(3).dot(p));
    }
    vec transformnormal(const vec &n) const
    {
        return vec(n.x * v[0] + n.y * v[4] + n.z * v[8], n.x * v[1] + n.y * v[5] + n.z * v[9], n.x * v[2] + n.y * v[6] + n.z * v[10]);
    }
    // The transpose applied to a point (as a column with w = 1).
    vec transposedtransform(const vec &p) const
    {
        return vec(getcolumn(0).dot(p), getcolumn(1).dot(p), getcolumn(2).dot(p));
    }
    // A plane carried by the transpose: with the inverse of a transform, this
    // is the plane under that transform.
    plane transposedtransform(const plane &p) const
    {
        vec4 e(p, p.offset);
        return plane(getcolumn(0).dot(e), getcolumn(1).dot(e), getcolumn(2).dot(e), getcolumn(3).dot(e));
    }
    // With the divide by w.
    vec perspectivetransform(const vec &p) const { return vec(transform(p)).div(transformw(p)); }

    // Lengths of the first three columns, and the translation column.
    vec getscale() const { return vec(vec(getcolumn(0)).magnitude(), vec(getcolumn(1)).magnitude(), vec(getcolumn(2)).magnitude()); }
    vec gettranslation() const { return vec(v[12], v[13], v[14]); }
    vec4 getrow(int i) const { return vec4(v[i], v[4 + i], v[8 + i], v[12 + i]); }
    vec4 getcolumn(int i) const { return vec4(&v[i * 4]); }
    void setcolumn(int i, const vec4 &c) { loopj(4) v[i * 4 + j] = c[j]; }

    float determinant() const;
    // The classical adjoint (transposed cofactors) of m.
    glmatrixf &adjoint(const glmatrixf &m);
    // False, leaving the adjoint here, when |det m| < mindet.
    bool invert(const glmatrixf &m, float mindet = 1.0e-10f);
};

struct triangle
{
    vec a, b, c;

    triangle() = default;
    triangle(const vec &a, const vec &b, const vec &c) : a(a), b(b), c(c) {}

    triangle &add(const vec &o) { a.add(o); b.add(o); c.add(o); return *this; }
    triangle &sub(const vec &o) { a.sub(o); b.sub(o); c.sub(o); return *this; }
    bool operator==(const triangle &t) const { return a == t.a && b == t.b && c == t.c; }
    bool operator!=(const triangle &t) const { return !(*this == t); }
};

inline matrix3x3::matrix3x3(const quat &q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    a = vec(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y));
    b = vec(2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x));
    c = vec(2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
}

inline quat::quat(const matrix3x4 &m) { fromrows(vec(m.a), vec(m.b), vec(m.c)); }

inline dualquat::dualquat(const matrix3x4 &m) : real(m)
{
    dual = translation(m.gettranslation(), real);
}

// Ray of unit direction against a sphere; dist is negative when the origin
// lies inside.
bool raysphereintersect(const vec &center, float radius, const vec &o, const vec &ray, float &dist);
// Ray against the axis-aligned box of corner b and size s; orient is the
// entered face (2 d, plus 1 for the high face). A hit behind the origin has a
// negative dist.
bool rayrectintersect(const vec &b, const vec &s, const vec &o, const vec &ray, float &dist, int &orient);
// Segment from..to against the capped cylinder from start to end; dist is
// the fraction of the segment at the hit.
bool linecylinderintersect(const vec &from, const vec &to, const vec &start, const vec &end, float radius, float &dist);

#endif
