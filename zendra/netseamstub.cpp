// Stand-ins for the network hosts' sends until the hosts exist: nothing is
// sent, unless a transport has been set to take the sends.
#include "netseam.h"

void sendf(int cn, int chan, const char *format, ...)
{
    if(!netseam::tap) return;
    vector<uchar> data;
    va_list args;
    va_start(args, format);
    netseam::encode(data, format, args);
    va_end(args);
    // Only a leading "r" makes the packet reliable.
    netseam::tap->send(cn, chan, format && *format == 'r', data);
}

int getnumclients() { return netseam::tap ? netseam::tap->numclients() : 0; }

namespace game
{
    bool addmsg(int type, const char *fmt, ...)
    {
        if(!netseam::tap) return false;
        vector<uchar> data;
        putint(data, type);
        va_list args;
        va_start(args, fmt);
        bool reliable = netseam::encode(data, fmt, args);
        va_end(args);
        return netseam::tap->send(-1, 1, reliable, data);
    }
}

namespace server
{
    int *getUniqueId(int cn)
    {
        static int spare = -1;
        return &spare;
    }

    int createluaEntity(int cn, const char *_class, const char *name) { return -1; }
}
