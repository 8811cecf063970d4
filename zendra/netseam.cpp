// The outbox of the tap on outgoing packets.
#include "netseam.h"

namespace netseam
{
    bool recording = false;
    int numclients = 0;
    vector<sent *> outbox;

    void keep(int cn, int chan, bool reliable, const uchar *data, int len)
    {
        sent *s = new sent;
        s->cn = cn;
        s->chan = chan;
        s->reliable = reliable;
        if(len > 0) s->data.put(data, len);
        outbox.add(s);
    }

    void clear() { outbox.deletecontents(); }
}
