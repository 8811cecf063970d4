// The transport that takes sends in place of the network hosts when one is
// set.
#include "sendtap.h"
#include "cube.h"

namespace sendtap
{
    transport *tap = nullptr;

    bool offer(int cn, int chan, bool reliable, const uchar *data, int len)
    {
        if(!tap) return false;
        vector<uchar> bytes;
        bytes.put(data, len);
        return tap->send(cn, chan, reliable, bytes);
    }

    int tappedclients() { return tap ? tap->numclients() : -1; }
}
