// The encoding of a send by its format, and the transport that takes sends
// in place of the network hosts when one is set.
#include "netseam.h"

#include <cctype>

namespace netseam
{
    transport *tap = nullptr;

    // The count a format letter takes from the digit after it (1 without).
    static int repeat(const char *&f)
    {
        if(!isdigit(uchar(f[1]))) return 1;
        return *++f - '0';
    }

    bool encode(vector<uchar> &p, const char *f, va_list args)
    {
        bool reliable = false;
        for(; f && *f; f++) switch(*f)
        {
            case 'r': reliable = true; break;
            case 'i': { int n = repeat(f); loopi(n) putint(p, va_arg(args, int)); break; }
            case 'f': { int n = repeat(f); loopi(n) putfloat(p, float(va_arg(args, double))); break; }
            case 's': sendstring(va_arg(args, const char *), p); break;
            case 'v':
            {
                int n = va_arg(args, int);
                const int *v = va_arg(args, const int *);
                loopi(n) putint(p, v[i]);
                break;
            }
            case 'x': (void)va_arg(args, int); break;
        }
        return reliable;
    }
}
