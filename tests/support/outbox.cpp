/*
 * Installs a transport as the tap before main runs, which copies each send's details into a heap
 * entry of outbox while recording is on and declines it otherwise.
 */
#include "outbox.h"

namespace sendtap
{
    bool recording = false;
    int numclients = 0;
    vector<sent *> outbox;

    void clear() { outbox.deletecontents(); }

    namespace
    {
        struct keeper : transport
        {
            bool send(int cn, int chan, bool reliable, vector<uchar> &data) override
            {
                if(!recording) return false;
                sent *s = new sent;
                s->cn = cn;
                s->chan = chan;
                s->reliable = reliable;
                s->data.move(data);
                outbox.add(s);
                return true;
            }

            // Qualified, because the bare name here is this method.
            int numclients() override { return recording ? sendtap::numclients : -1; }
        };

        keeper thekeeper;
        const bool installed = (tap = &thekeeper, true);
    }
}
