// The parts of the format commands that do not depend on the format.
#include "formatcommands.h"

namespace formatcommands
{
    void pitchrule(float scale, float offset, float lo, float hi, float &pscale, float &poffset, float &pmin, float &pmax)
    {
        pscale = scale;
        poffset = offset;
        // One non-zero limit is enough for both to count, so 0 to 30 is taken as given.
        if(lo || hi)
        {
            pmin = lo;
            pmax = hi;
        }
        else
        {
            // The absolute value keeps pmin below pmax for a negative scale: scale -0.5 and offset
            // 10 give -170 to 190.
            pmin = offset - 360 * fabsf(scale);
            pmax = offset + 360 * fabsf(scale);
        }
    }

    // Each word is a new string that the caller has to free. A quote opens a word only at its
    // start: "upper arm" !head, with those quotes, gives two words, the first without its quotes.
    void splitwords(const char *s, vector<char *> &words)
    {
        for(;;)
        {
            s += strspn(s, " \t\r\n");
            if(!*s) break;
            if(*s == '"')
            {
                const char *start = ++s;
                s += strcspn(s, "\"\r\n");
                words.add(newstring(start, size_t(s - start)));
                if(*s == '"') s++;
            }
            else
            {
                const char *start = s;
                s += strcspn(s, " \t\r\n");
                words.add(newstring(start, size_t(s - start)));
            }
        }
    }

    // Cosine and sine of half an angle in degrees; exactly 0 gives 1 and 0.
    static void halfangle(float deg, float &c, float &s)
    {
        if(deg == 0) { c = 1; s = 0; return; }
        float a = deg * RAD / 2;
        c = cosf(a);
        s = sinf(a);
    }

    matrix3x4 tagmatrix(float tx, float ty, float tz, float rx, float ry, float rz)
    {
        float cx, sx, cy, sy, cz, sz;
        halfangle(rx, cx, sx);
        halfangle(ry, cy, sy);
        halfangle(rz, cz, sz);
        // Example: with only rz = 90, q is (0, 0, 0.707, 0.707).
        quat q(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
               cx * cy * cz + sx * sy * sz);
        return matrix3x4(matrix3x3(q), vec(tx, ty, tz));
    }

    // Whether p is child or lies linked below it.
    static bool below(part *child, part *p)
    {
        // The recursion ends only while the links hold no loop, which is what linkable guards. The
        // test for equality also refuses linking a part to itself.
        if(child == p) return true;
        loopv(child->links) if(child->links[i].p && below(child->links[i].p, p)) return true;
        return false;
    }

    bool linkable(part *parent, part *child) { return !below(child, parent); }
}

namespace formatcommands
{
    bool scriptfile(const char *dir, const char *file, string &name)
    {
        formatstring(name)("%s/%s", dir, file);
        // Normalised before the check, so that the name judged is the very one the callers go on
        // to load.
        path(name);
        return saferelativename(name);
    }
}
