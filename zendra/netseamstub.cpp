// Stand-ins for the network hosts until they exist: each send is encoded by
// its format and, while recording is on, kept in the outbox. Weak, so the
// hosts' definitions replace them at link time.
#include "netseam.h"

#include <cctype>

#define STANDIN __attribute__((weak))

namespace netseam
{
    STANDIN bool recording = false;
    STANDIN int numclients = 0;
    vector<sent *> outbox;

    void clear() { outbox.deletecontents(); }

    static int repeat(const char *&f)
    {
        if(!isdigit(uchar(f[1]))) return 1;
        return *++f - '0';
    }

    // Writes the format's values after the code; true for a reliable send.
    static bool encode(vector<uchar> &p, const char *f, va_list args)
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

    static void keep(int cn, int chan, bool reliable, vector<uchar> &data)
    {
        sent *s = new sent;
        s->cn = cn;
        s->chan = chan;
        s->reliable = reliable;
        s->data.move(data);
        outbox.add(s);
    }
}

STANDIN void sendf(int cn, int chan, const char *format, ...)
{
    if(!netseam::recording) return;
    vector<uchar> data;
    va_list args;
    va_start(args, format);
    // Only a leading "r" makes the packet reliable.
    bool reliable = format && *format == 'r';
    netseam::encode(data, format, args);
    va_end(args);
    netseam::keep(cn, chan, reliable, data);
}

STANDIN int getnumclients() { return netseam::numclients; }

namespace game
{
    STANDIN bool addmsg(int type, const char *fmt, ...)
    {
        if(!netseam::recording) return false;
        vector<uchar> data;
        putint(data, type);
        va_list args;
        va_start(args, fmt);
        bool reliable = netseam::encode(data, fmt, args);
        va_end(args);
        netseam::keep(-1, 1, reliable, data);
        return true;
    }
}

namespace server
{
    STANDIN int *getUniqueId(int cn)
    {
        static int spare = -1;
        return &spare;
    }

    STANDIN int createluaEntity(int cn, const char *_class, const char *name) { return -1; }
}
