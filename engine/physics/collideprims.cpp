// The shared collision outputs and the three closed-form tests of a body
// against one obstacle: an upright box, a turned box and an elliptic
// cylinder. Each answers true for free space.
#include "cube.h"
#include "octa.h"
#include "physics.h"

// Outward normal of the face that blocked. The ellipse tests write it only when they return false,
// and rectcollide zeroes it as soon as the boxes overlap, so it describes a contact only right
// after a false result.
vec wall(0, 0, 0);
// Raised when two shapes overlap but no face stops the motion. None of the tests here lowers it
// again.
bool inside = false;
physent *hitplayer = nullptr;

namespace
{
    float bodyheight(const physent *d) { return d->eyeheight + d->aboveeye; }

    // Players and AI sink into floors and ceilings by part of their height
    // before those stop them; everything else is stopped at any depth.
    bool bottomblocks(const physent *d, float depth)
    {
        // Depths are negative while overlapping. With zmargin 0 and a height of 16 the limit is
        // -4, so an overlap of 3 blocks and one of 5 does not; a negative zmargin lets deeper
        // overlaps block.
        return d->type >= ENT_INANIMATE || depth >= d->zmargin - bodyheight(d) * 0.25f;
    }
    bool topblocks(const physent *d, float depth)
    {
        return d->type >= ENT_INANIMATE || depth >= d->zmargin - bodyheight(d) / 3;
    }

    // How far the body's bottom lies above the obstacle's top and its top
    // below the obstacle's bottom; true when either gap is open.
    bool apartvertically(const physent *d, const vec &o, const vec &center, float hi, float lo, float &below, float &above)
    {
        // Both gaps are negative for bodies that overlap in height, and the callers reuse them as
        // depths. Exact touching counts as apart here, while rectcollide goes on to test its
        // faces.
        below = (o.z + center.z - lo) - (d->o.z + d->aboveeye);
        above = (d->o.z - d->eyeheight) - (o.z + center.z + hi);
        return below >= 0 || above >= 0;
    }

    // The vertical faces of the ellipse tests: the top when the body is
    // above the obstacle's reference height, else the bottom.
    bool verticalface(physent *d, const vec &dir, bool top, float below, float above)
    {
        if(top)
        {
            if(dir.iszero() || (dir.z < 0 && topblocks(d, above)))
            {
                wall = vec(0, 0, 1);
                return false;
            }
        }
        else if(dir.iszero() || (dir.z > 0 && bottomblocks(d, below)))
        {
            wall = vec(0, 0, -1);
            return false;
        }
        inside = true;
        return true;
    }
}

bool rectcollide(physent *d, const vec &dir, const vec &o, float xr, float yr, float hi, float lo, uchar visible)
{
    vec s = vec(d->o).sub(o);
    float dxr = d->collidetype == COLLIDE_AABB ? d->xradius : d->radius,
          dyr = d->collidetype == COLLIDE_AABB ? d->yradius : d->radius;
    float zr = s.z > 0 ? hi + d->eyeheight : lo + d->aboveeye;
    float ax = fabsf(s.x) - (xr + dxr), ay = fabsf(s.y) - (yr + dyr), az = fabsf(s.z) - zr;
    if(ax > 0 || ay > 0 || az > 0) return true;
    wall = vec(0, 0, 0);
    bool still = dir.iszero(), heavy = d->type >= ENT_INANIMATE;
    // The axis with the least overlap goes first: ax -1, ay -3, az -5 tries the x face. If that
    // face is hidden, or the motion does not press into it, control falls through to y when that
    // is shallower than z, and at last to z.
    if(ax > ay && ax > az)
    {
        // Players and AI are stopped by a side only while the overlap is less than their own half
        // width.
        bool deep = heavy || ax > -dxr;
        if(s.x < 0)
        {
            if((visible & (1 << O_LEFT)) && (still || (dir.x > 0 && deep))) { wall.x = -1; return false; }
        }
        else if((visible & (1 << O_RIGHT)) && (still || (dir.x < 0 && deep))) { wall.x = 1; return false; }
    }
    if(ay > az)
    {
        bool deep = heavy || ay > -dyr;
        if(s.y < 0)
        {
            if((visible & (1 << O_BACK)) && (still || (dir.y > 0 && deep))) { wall.y = -1; return false; }
        }
        else if((visible & (1 << O_FRONT)) && (still || (dir.y < 0 && deep))) { wall.y = 1; return false; }
    }
    if(s.z < 0)
    {
        if((visible & (1 << O_BOTTOM)) && (still || (dir.z > 0 && bottomblocks(d, az)))) { wall.z = -1; return false; }
    }
    else if((visible & (1 << O_TOP)) && (still || (dir.z < 0 && topblocks(d, az)))) { wall.z = 1; return false; }
    inside = true;
    return true;
}

bool ellipserectcollide(physent *d, const vec &dir, const vec &o, const vec &center, float yaw, float xr, float yr,
                        float hi, float lo)
{
    float below, above;
    if(apartvertically(d, o, center, hi, lo, below, above)) return true;
    // Turning by minus yaw takes the offset into the box's own frame, where its sides follow the
    // axes and center can be subtracted unturned.
    float c = cosf(-yaw * RAD), s = sinf(-yaw * RAD), dx = d->o.x - o.x, dy = d->o.y - o.y;
    float x = c * dx - s * dy - center.x, y = c * dy + s * dx - center.y;
    // With half sizes of 10, a body of radius 4 at local (12, 0) has its nearest point at (10, 0),
    // so dist is 2 - 4 = -2.
    float nx = clamp(x, -xr, xr), ny = clamp(y, -yr, yr);
    float dist = sqrtf((x - nx) * (x - nx) + (y - ny) * (y - ny)) - d->radius;
    if(dist >= 0) return true;
    // Both are 0 when the body's axis lies within the rectangle; then no side can block and only
    // top and bottom are left.
    int sx = x <= -xr ? -1 : (x >= xr ? 1 : 0), sy = y <= -yr ? -1 : (y >= yr ? 1 : 0);
    bool top = d->o.z - (o.z + center.z) >= 0;
    if(dist > (top ? above : below) && (sx || sy))
    {
        float yc = cosf(yaw * RAD), ys = sinf(yaw * RAD);
        if(x * sx - xr > y * sy - yr)
        {
            if(dir.iszero() || sx * (c * dir.x - s * dir.y) < -1e-6f)
            {
                wall = vec(yc * sx, ys * sx, 0);
                return false;
            }
        }
        else if(dir.iszero() || sy * (c * dir.y + s * dir.x) < -1e-6f)
        {
            wall = vec(-ys * sy, yc * sy, 0);
            return false;
        }
    }
    return verticalface(d, dir, top, below, above);
}

bool ellipsecollide(physent *d, const vec &dir, const vec &o, const vec &center, float yaw, float xr, float yr,
                    float hi, float lo)
{
    float below, above;
    if(apartvertically(d, o, center, hi, lo, below, above)) return true;
    vec yo(center);
    yo.rotate_around_z(yaw * RAD);
    yo.add(o);
    float x = yo.x - d->o.x, y = yo.y - d->o.y;
    float angle = atan2f(y, x), dangle = angle - (d->yaw + 90) * RAD, eangle = angle - (yaw + 90) * RAD;
    float dx = d->xradius * cosf(dangle), dy = d->yradius * sinf(dangle);
    float ex = xr * cosf(eangle), ey = yr * sinf(eangle);
    // The last two terms are the reach of each ellipse toward the other, exact for circles: radii
    // 4 and 6 at distance 9 give -1.
    float dist = sqrtf(x * x + y * y) - sqrtf(dx * dx + dy * dy) - sqrtf(ex * ex + ey * ey);
    if(dist >= 0) return true;
    bool low = d->o.z < yo.z;
    if(dist > (low ? below : above) && (dir.iszero() || x * dir.x + y * dir.y > 0))
    {
        wall = vec(-x, -y, 0);
        // Centres on one vertical line give a zero vector, which has no direction to normalize.
        if(!wall.iszero()) wall.normalize();
        return false;
    }
    return verticalface(d, dir, !low, below, above);
}
