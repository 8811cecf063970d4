// Minkowski portal refinement: convex shapes seen through their centre and
// support point, and the overlap test on two of them. Everything works on the
// caller's stack; nothing here allocates or touches a global.
#ifndef KORVEX_MPR_H
#define KORVEX_MPR_H

#include "cube.h"
#include "octa.h"

namespace mpr
{
    // A turn about the vertical axis by yaw degrees.
    static inline quat yawquat(float yaw)
    {
        // A quaternion holds the half angle, so yaw 90 gives (0, 0, 0.707, 0.707), a quarter turn
        // about z.
        return quat(0, 0, sinf(yaw * RAD / 2), cosf(yaw * RAD / 2));
    }

    static inline float sgn(float v) { return v > 0 ? 1.0f : -1.0f; }

    // A cube's collision shape (its corners).
    struct CubePlanes
    {
        // Held by reference: the clipplanes must outlive the shape.
        const clipplanes &p;

        explicit CubePlanes(const clipplanes &p) : p(p) {}
        vec center() const { return p.o; }
        vec supportpoint(const vec &n) const
        {
            // Corner 7 is the first guess and the loop tries 0 to 6. Only a strictly larger dot
            // product replaces it, so equal corners keep the earlier choice. n need not have unit
            // length.
            int besti = 7;
            float bestd = n.dot(p.v[7]);
            loopi(7)
            {
                float d = n.dot(p.v[i]);
                if(d > bestd) { besti = i; bestd = d; }
            }
            return p.v[besti];
        }
    };

    // A whole cube by its integer origin and edge.
    struct SolidCube
    {
        vec o;
        int size;

        SolidCube(const ivec &o, int size) : o(o.x, o.y, o.z), size(size) {}
        vec center() const { return vec(o).add(float(size / 2)); }
        vec supportpoint(const vec &n) const
        {
            // o is the low corner, so each positive component of n adds a full edge and a zero one
            // stays low. For o (16, 0, 0), size 8 and n (1, 0, -1) the result is (24, 0, 0).
            return vec(o).add(vec(n.x > 0 ? size : 0, n.y > 0 ? size : 0, n.z > 0 ? size : 0));
        }
    };

    // A body as the box it spans, not turned.
    struct EntAABB
    {
        const physent *ent;

        explicit EntAABB(const physent *ent) : ent(ent) {}
        // ent->o sits at eye height, not in the middle. With eyeheight 14 and aboveeye 2 the box
        // runs from -14 to +2 about o.z, so its centre lies 6 below it.
        vec center() const { return vec(ent->o.x, ent->o.y, ent->o.z + (ent->aboveeye - ent->eyeheight) / 2); }
        vec supportpoint(const vec &n) const
        {
            return vec(ent->o).add(vec(n.x > 0 ? ent->xradius : -ent->xradius, n.y > 0 ? ent->yradius : -ent->yradius,
                                       n.z > 0 ? ent->aboveeye : -ent->eyeheight));
        }
    };

    // A body as its box turned by its yaw, reaching zmargin deeper below its
    // feet.
    struct EntOBB
    {
        const physent *ent;
        quat orient;
        float zmargin;

        // The turn is taken once, here, while the position is read through ent at each call. A yaw
        // changed later needs a new shape.
        explicit EntOBB(const physent *ent, float zmargin = 0) : ent(ent), orient(yawquat(ent->yaw)), zmargin(zmargin) {}
        vec center() const
        {
            return vec(ent->o.x, ent->o.y, ent->o.z + (ent->aboveeye - ent->eyeheight - zmargin) / 2);
        }
        vec supportpoint(const vec &n) const;
        vec contactface(const vec &wn, const vec &wdir) const;
    };

    // A body as an upright cylinder of its radius.
    struct EntCylinder
    {
        const physent *ent;
        float zmargin;

        explicit EntCylinder(const physent *ent, float zmargin = 0) : ent(ent), zmargin(zmargin) {}
        vec center() const
        {
            return vec(ent->o.x, ent->o.y, ent->o.z + (ent->aboveeye - ent->eyeheight - zmargin) / 2);
        }
        vec supportpoint(const vec &n) const
        {
            vec p(ent->o);
            if(n.z > 0) p.z += ent->aboveeye;
            else p.z -= ent->eyeheight + zmargin;
            // A vertical n has no horizontal part to scale and would divide by zero; the centre of
            // the cap serves then. Otherwise (n.x, n.y) is stretched to the radius: n (3, 4, 0)
            // with radius 10 gives r = 2 and the offset (6, 8).
            if(n.x || n.y)
            {
                float r = ent->radius / n.magnitude2();
                p.x += n.x * r;
                p.y += n.y * r;
            }
            return p;
        }
        vec contactface(const vec &wn, const vec &wdir) const;
    };

    // A body as an upright capsule of its radius filling its height.
    struct EntCapsule
    {
        const physent *ent;

        explicit EntCapsule(const physent *ent) : ent(ent) {}
        vec center() const { return vec(ent->o.x, ent->o.y, ent->o.z + (ent->aboveeye - ent->eyeheight) * 0.5f); }
        vec supportpoint(const vec &n) const
        {
            // Pick the centre of the upper or lower end sphere, then go one radius along n. The
            // two centres keep their order only while eyeheight + aboveeye is at least twice the
            // radius.
            vec p(ent->o);
            if(n.z > 0) p.z += ent->aboveeye - ent->radius;
            else p.z -= ent->eyeheight - ent->radius;
            float mag = n.magnitude();
            // A zero n has no direction, so the sphere centre itself is returned.
            if(mag > 0) p.add(vec(n).mul(ent->radius / mag));
            return p;
        }
    };

    // A map model's box or elliptic cylinder: placed at an entity, its centre
    // offset turned with it by yaw degrees.
    struct ModelShape
    {
        vec o, radius;
        quat orient;

        ModelShape(const vec &ento, const vec &center, const vec &radius, int yaw)
            : radius(radius), orient(yawquat(float(yaw)))
        {
            // Set in the body and not in the initialiser list: o is declared before orient, so
            // there it would be built from a turn that does not exist yet.
            o = vec(ento).add(orient.rotate(center));
        }
        vec center() const { return o; }
    };

    struct ModelOBB : ModelShape
    {
        using ModelShape::ModelShape;
        vec supportpoint(const vec &n) const
        {
            // Bring the direction into the model's own axes, choose the corner there by sign, then
            // turn and shift that corner back to the world.
            vec ln = orient.invertedrotate(n);
            vec p(ln.x > 0 ? radius.x : -radius.x, ln.y > 0 ? radius.y : -radius.y, ln.z > 0 ? radius.z : -radius.z);
            return orient.rotate(p).add(o);
        }
        vec contactface(const vec &wn, const vec &wdir) const;
    };

    struct ModelEllipse : ModelShape
    {
        using ModelShape::ModelShape;
        vec supportpoint(const vec &n) const
        {
            vec ln = orient.invertedrotate(n), p(0, 0, ln.z > 0 ? radius.z : -radius.z);
            // Straight up or down leaves p on the axis and avoids dividing by a zero length.
            if(ln.x || ln.y)
            {
                float mag = ln.magnitude2();
                p.x = ln.x * radius.x / mag;
                p.y = ln.y * radius.y / mag;
            }
            return orient.rotate(p).add(o);
        }
        vec contactface(const vec &wn, const vec &wdir) const;
    };

    // The face of a box of half sizes r under an orientation that a contact
    // point wn (from the centre) lies on, when the motion wdir presses into it.
    vec boxcontactface(const quat &orient, const vec &r, const vec &wn, const vec &wdir);

    // Normal of the plane through a, b and c, not of unit length. Swapping two of the points flips
    // it, so the argument order below decides which side counts as outward.
    static inline vec X(const vec &a, const vec &b, const vec &c) { return vec().cross(a, b, c); }

    // Overlap of two shapes: the origin inside their Minkowski difference.
    template<class T, class U>
    bool collide(const T &p1, const U &p2)
    {
        // v0 is a point inside the difference p2 - p1. The shapes overlap when the origin is
        // inside too, so the search follows the ray from v0 through the origin.
        vec v0 = vec(p2.center()).sub(p1.center());
        if(v0.iszero()) return true;
        vec n = vec(v0).neg();
        // The farthest point of the difference along n is p2's support along n minus p1's support
        // along -n. Each later support call has this form.
        vec v1 = vec(p2.supportpoint(n)).sub(p1.supportpoint(vec(n).neg()));
        // If even the farthest point along n does not get past the origin, the plane across n
        // separates the shapes. Mere touching counts as no overlap.
        if(v1.dot(n) <= 0) return false;
        n.cross(v1, v0);
        // v0, the origin and v1 lie on one line and v1 is past the origin, so the origin is
        // between two points of the difference.
        if(n.iszero()) return true;
        vec v2 = vec(p2.supportpoint(n)).sub(p1.supportpoint(vec(n).neg()));
        if(v2.dot(n) <= 0) return false;
        n = X(v0, v1, v2);
        // The plane must face the origin. When n.dot(v0) is positive the origin lies behind it, so
        // the two points are swapped and the normal flipped to keep the winding in step.
        if(n.dot(v0) > 0)
        {
            swap(v1, v2);
            n.neg();
        }
        // Find a portal, a triangle v1 v2 v3 that the ray from v0 through the origin crosses. If
        // the origin is outside a side plane through v0 and v3, the opposite vertex gives way to
        // v3 and the search turns that way. Running out of rounds counts as no overlap.
        loop(round, 100)
        {
            vec v3 = vec(p2.supportpoint(n)).sub(p1.supportpoint(vec(n).neg()));
            if(v3.dot(n) <= 0) return false;
            vec v3xv0 = vec().cross(v3, v0);
            if(v1.dot(v3xv0) < 0)
            {
                v2 = v3;
                n = X(v0, v1, v3);
                continue;
            }
            if(v2.dot(v3xv0) > 0)
            {
                v1 = v3;
                n = X(v0, v3, v2);
                continue;
            }
            // Refine: push the portal outwards until the origin falls behind it, which is a hit,
            // or the surface is reached first.
            for(int j = 0;; j++)
            {
                n = X(v1, v2, v3);
                if(n.dot(v1) >= 0) return true;
                n.normalize();
                vec v4 = vec(p2.supportpoint(n)).sub(p1.supportpoint(vec(n).neg()));
                // n has unit length here, so 0.001 is a distance: a new point that gains no more
                // than this means the portal already lies on the surface with the origin still
                // outside. The count on j bounds the loop.
                if(v4.dot(n) <= 0 || vec(v4).sub(v3).dot(n) <= 0.001f || j > 100) return false;
                // v4 splits the portal into three triangles. The signs against the planes through
                // v0 and v4 tell which one the ray crosses, and v4 replaces the vertex that
                // triangle lacks.
                vec v4xv0 = vec().cross(v4, v0);
                if(v1.dot(v4xv0) > 0)
                {
                    if(v2.dot(v4xv0) > 0) v1 = v4;
                    else v3 = v4;
                }
                else
                {
                    if(v3.dot(v4xv0) > 0) v2 = v4;
                    else v1 = v4;
                }
            }
        }
        return false;
    }

    // One point of the Minkowski difference with the two support points it
    // came from.
    struct mprpoint
    {
        vec d, a, b; // d = b - a; a on the first shape, b on the second

        template<class T, class U>
        void support(const T &p1, const U &p2, const vec &n)
        {
            // Both witnesses are kept because weights that express the origin through the d values
            // also give matching points on the two shapes when applied to a and b.
            a = p1.supportpoint(vec(n).neg());
            b = p2.supportpoint(n);
            d = vec(b).sub(a);
        }
    };

    static inline void contactpoints(const mprpoint &q0, const mprpoint &q1, const mprpoint &q2, const mprpoint &q3,
                                     const vec &n, vec *cp1, vec *cp2)
    {
        const vec &v0 = q0.d, &v1 = q1.d, &v2 = q2.d, &v3 = q3.d;
        // The weights are the barycentric coordinates of the origin in the tetrahedron v0 v1 v2
        // v3, as unscaled volumes; dividing by their sum comes last. Weights 1, 1, 2, 0 yield (a0
        // + a1 + 2 * a2) / 4.
        float b0 = vec().cross(v1, v2).dot(v3), b1 = vec().cross(v3, v2).dot(v0),
              b2 = vec().cross(v0, v1).dot(v3), b3 = vec().cross(v2, v1).dot(v0);
        float sum = b0 + b1 + b2 + b3;
        // Without a positive volume the tetrahedron gives no usable weights. The portal triangle
        // alone is used instead, weighted by areas measured along n.
        if(sum <= 0)
        {
            b0 = 0;
            b1 = vec().cross(v2, v3).dot(n);
            b2 = vec().cross(v3, v1).dot(n);
            b3 = vec().cross(v1, v2).dot(n);
            sum = b1 + b2 + b3;
        }
        // No area either: the outputs keep what the caller put there.
        if(sum == 0) return;
        if(cp1) *cp1 = vec(q0.a).mul(b0).add(vec(q1.a).mul(b1)).add(vec(q2.a).mul(b2)).add(vec(q3.a).mul(b3)).div(sum);
        if(cp2) *cp2 = vec(q0.b).mul(b0).add(vec(q1.b).mul(b1)).add(vec(q2.b).mul(b2)).add(vec(q3.b).mul(b3)).div(sum);
    }

    // The same decision, also reporting a contact normal and a contact point
    // on each shape; each output may be null.
    template<class T, class U>
    bool collide(const T &p1, const U &p2, vec *contactnormal, vec *contactpoint1, vec *contactpoint2)
    {
        mprpoint q0, q1, q2, q3;
        q0.a = p1.center();
        q0.b = p2.center();
        q0.d = vec(q0.b).sub(q0.a);
        // Coinciding centres still need a direction to start from, as a normal is to be reported;
        // the shorter overload simply returns true here.
        if(q0.d.iszero()) q0.d = vec(0, 0, 1e-5f);
        vec n = vec(q0.d).neg();
        q1.support(p1, p2, n);
        if(q1.d.dot(n) <= 0)
        {
            // On a miss the normal output receives the separating direction, not normalised at
            // this point, and the contact points stay unwritten.
            if(contactnormal) *contactnormal = n;
            return false;
        }
        n.cross(q1.d, q0.d);
        if(n.iszero())
        {
            // The origin lies on the segment from centre to support point, so that segment gives
            // the normal and the first support pair gives the contacts.
            if(contactnormal) *contactnormal = vec(q1.d).sub(q0.d).normalize();
            if(contactpoint1) *contactpoint1 = q1.a;
            if(contactpoint2) *contactpoint2 = q1.b;
            return true;
        }
        q2.support(p1, p2, n);
        if(q2.d.dot(n) <= 0)
        {
            if(contactnormal) *contactnormal = n;
            return false;
        }
        n = X(q0.d, q1.d, q2.d);
        if(n.dot(q0.d) > 0)
        {
            swap(q1, q2);
            n.neg();
        }
        loop(round, 100)
        {
            q3.support(p1, p2, n);
            if(q3.d.dot(n) <= 0)
            {
                if(contactnormal) *contactnormal = n;
                return false;
            }
            vec v3xv0 = vec().cross(q3.d, q0.d);
            if(q1.d.dot(v3xv0) < 0)
            {
                q2 = q3;
                n = X(q0.d, q1.d, q3.d);
                continue;
            }
            if(q2.d.dot(v3xv0) > 0)
            {
                q1 = q3;
                n = X(q0.d, q3.d, q2.d);
                continue;
            }
            bool hit = false;
            for(int j = 0;; j++)
            {
                n = X(q1.d, q2.d, q3.d);
                // A portal without area has no normal to normalise. This counts as overlap, and
                // the outputs hold only what an earlier pass of this loop wrote, possibly nothing.
                if(n.iszero()) return true;
                n.normalize();
                // The contact points come from the first portal that has the origin behind it.
                // Unlike the shorter overload, the loop then goes on to the surface, so that the
                // final normal is the surface's and not that of an inner triangle.
                if(!hit && n.dot(q1.d) >= 0)
                {
                    hit = true;
                    if(contactnormal) *contactnormal = n;
                    if(contactpoint1 || contactpoint2) contactpoints(q0, q1, q2, q3, n, contactpoint1, contactpoint2);
                }
                mprpoint q4;
                q4.support(p1, p2, n);
                if(q4.d.dot(n) <= 0 || vec(q4.d).sub(q3.d).dot(n) <= 0.001f || j > 100)
                {
                    if(contactnormal) *contactnormal = n;
                    return hit;
                }
                vec v4xv0 = vec().cross(q4.d, q0.d);
                if(q1.d.dot(v4xv0) > 0)
                {
                    if(q2.d.dot(v4xv0) > 0) q1 = q4;
                    else q3 = q4;
                }
                else
                {
                    if(q3.d.dot(v4xv0) > 0) q2 = q4;
                    else q1 = q4;
                }
            }
        }
        if(contactnormal) *contactnormal = n;
        return false;
    }
}

#endif
