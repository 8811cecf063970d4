/*
 * Walks each packet record by record and gathers the client numbers, stepping over the optional
 * parts by their flags. A packet is given up at the first thing that is not a whole record; the
 * numbers already read from it stay in the result, and the next packet is read as usual.
 */
#include "records.h"

namespace records
{
    enum { POS = 4 };

    // The flags tell which parts follow: three coordinates, yaw, pitch,
    // roll, velocity, falling, the flag byte and the map's data.
    static void skipparts(rawnet::reader &r, int flags)
    {
        if(flags & 1) for(int k = 0; k < 3; k++) r.u();
        for(int bit : { 2, 4, 8 }) if(flags & bit) r.byte();
        for(int bit : { 16, 32 }) if(flags & bit) for(int k = 0; k < 3; k++) r.i();
        if(flags & 64) r.byte();
        if(flags & 128) r.u();
    }

    std::vector<int> positions(const std::vector<rawnet::packet> &packets, bool *complete)
    {
        std::vector<int> cns;
        if(complete) *complete = true;
        for(const rawnet::packet &q : packets)
        {
            rawnet::reader r(q.data);
            while(!r.done())
            {
                if(r.i() != POS)
                {
                    if(complete) *complete = false;
                    break;
                }
                int cn = r.i();
                skipparts(r, r.byte());
                // The number is kept only after its parts proved to be there, so a record cut
                // short adds nothing.
                if(r.overread)
                {
                    if(complete) *complete = false;
                    break;
                }
                cns.push_back(cn);
            }
        }
        return cns;
    }
}
