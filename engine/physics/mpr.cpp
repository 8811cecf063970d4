// The support points and contact faces of the shapes that are more than a
// line or two; the cube tests call EntOBB's support point directly.
#include "mpr.h"
#include "cube.h"

namespace mpr
{
    // Returns the box corner farthest along n: the direction is turned into the body's frame, each
    // sign picks a side, and the corner is turned back. The origin is at the eyes, so the vertical
    // extents differ, and zmargin lengthens only the lower one.
    vec EntOBB::supportpoint(const vec &n) const
    {
        vec ln = orient.invertedrotate(n);
        vec p(ln.x > 0 ? ent->xradius : -ent->xradius, ln.y > 0 ? ent->yradius : -ent->yradius,
              ln.z > 0 ? ent->aboveeye : -(ent->eyeheight + zmargin));
        return orient.rotate(p).add(ent->o);
    }

    vec boxcontactface(const quat &orient, const vec &r, const vec &wn, const vec &wdir)
    {
        // Dividing by the half sizes makes the box a unit cube, where the largest component names
        // the face. With sizes (10, 10, 2), offset (5, 0, 1.5) becomes (0.5, 0, 0.75), so the z
        // face wins.
        vec n = orient.invertedrotate(wn).div(r), dir = orient.invertedrotate(wdir);
        // Purely level motion cannot press on top or bottom, so z drops out of the choice.
        vec an(fabsf(n.x), fabsf(n.y), dir.z ? fabsf(n.z) : 0), fn(0, 0, 0);
        auto zface = [&]() { if(an.z > 0) fn.z = n.z * dir.z < 0 ? sgn(n.z) : 0; };
        if(an.x > an.y)
        {
            if(an.x > an.z) fn.x = n.x * dir.x < 0 ? sgn(n.x) : 0;
            else zface();
        }
        else
        {
            if(an.y > an.z) fn.y = n.y * dir.y < 0 ? sgn(n.y) : 0;
            else zface();
        }
        return orient.rotate(fn);
    }

    vec EntOBB::contactface(const vec &wn, const vec &wdir) const
    {
        vec r(ent->xradius, ent->yradius, (ent->aboveeye + ent->eyeheight + zmargin) / 2);
        return boxcontactface(orient, r, wn, wdir);
    }

    vec ModelOBB::contactface(const vec &wn, const vec &wdir) const
    {
        return boxcontactface(orient, radius, wn, wdir);
    }

    vec ModelEllipse::contactface(const vec &wn, const vec &wdir) const
    {
        vec n = orient.invertedrotate(wn).div(radius), dir = orient.invertedrotate(wdir), fn(0, 0, 0);
        // In scaled space the cap is hit when the height outweighs the distance from the axis;
        // otherwise the side is.
        if(n.z * n.z > n.x * n.x + n.y * n.y && dir.z) fn.z = n.z * dir.z < 0 ? sgn(n.z) : 0;
        else if(n.x * dir.x + n.y * dir.y < 0)
        {
            // Multiplying the sizes back in gives the horizontal offset from the axis, used as the
            // side's normal.
            fn = vec(n.x * radius.x, n.y * radius.y, 0);
            float mag = fn.magnitude();
            if(mag > 0) fn.div(mag);
        }
        return orient.rotate(fn);
    }

    vec EntCylinder::contactface(const vec &wn, const vec &wdir) const
    {
        float horizontal = (wn.x * wn.x + wn.y * wn.y) / (ent->radius * ent->radius),
              vertical = wn.z * wn.z * 4 / (ent->aboveeye + ent->eyeheight + zmargin);
        if(vertical > horizontal && wdir.z) return vec(0, 0, wn.z * wdir.z < 0 ? sgn(wn.z) : 0);
        if(wn.x * wdir.x + wn.y * wdir.y < 0)
        {
            vec fn(wn.x, wn.y, 0);
            float mag = fn.magnitude();
            // A contact on the axis has no sideways direction and yields zero, which callers read
            // as not blocked.
            return mag > 0 ? fn.div(mag) : fn;
        }
        return vec(0, 0, 0);
    }
}
