// A bounded byte cursor over an ENet packet that can grow the packet as it
// is filled. Over a received packet (growth 0) it never resizes or frees it.
#ifndef KORVEX_PACKETBUF_H
#define KORVEX_PACKETBUF_H

#include "tools.h"
#include "wire.h"
#include <enet/enet.h>

struct packetbuf : ucharbuf
{
    ENetPacket *packet;
    int growth;

    packetbuf(ENetPacket *packet) : ucharbuf(packet->data, packet->dataLength), packet(packet), growth(0) {}
    packetbuf(int growth, int pflags = 0) : growth(growth)
    {
        packet = enet_packet_create(nullptr, max(growth, 0), pflags);
        if(!packet) abort(); // out of memory
        buf = (uchar *)packet->data;
        maxlen = int(packet->dataLength);
    }
    // The packet is owned until it is handed out: a copy would free it twice.
    packetbuf(const packetbuf &) = delete;
    packetbuf &operator=(const packetbuf &) = delete;
    ~packetbuf() { cleanup(); }

    void reliable() { packet->flags |= ENET_PACKET_FLAG_RELIABLE; }

    void resize(int n)
    {
        if(enet_packet_resize(packet, n) < 0) abort(); // out of memory
        buf = (uchar *)packet->data;
        maxlen = int(packet->dataLength);
    }

    // Grows by at least half again what it holds: a long text written a
    // character at a time costs a few copies, not one per growth step.
    void checkspace(int n)
    {
        if(len + n > maxlen && packet && growth > 0) resize(max(len + n, maxlen + max(growth, maxlen / 2)));
    }

    ucharbuf subbuf(int sz)
    {
        checkspace(sz);
        return ucharbuf::subbuf(sz);
    }

    void put(const uchar &val)
    {
        checkspace(1);
        ucharbuf::put(val);
    }

    void put(const uchar *vals, int numvals)
    {
        checkspace(numvals);
        ucharbuf::put(vals, numvals);
    }

    // Trims the packet to what was written and hands it out. The packet is
    // still destroyed with this buffer unless something references it by
    // then (a queued send does).
    ENetPacket *finalize()
    {
        resize(len);
        return packet;
    }

    void cleanup()
    {
        if(growth > 0 && packet && !packet->referenceCount)
        {
            enet_packet_destroy(packet);
            packet = nullptr;
            buf = nullptr;
            len = maxlen = 0;
        }
    }
};

// A growing packet makes room for a value's widest form once, then writes
// it as the bounded cursor does; a packet that cannot grow ends like one.
inline void putint(packetbuf &p, int n)
{
    p.checkspace(5);
    putint(static_cast<ucharbuf &>(p), n);
}

inline void putuint(packetbuf &p, int n)
{
    p.checkspace(4);
    putuint(static_cast<ucharbuf &>(p), n);
}

inline void putfloat(packetbuf &p, float f)
{
    p.checkspace(4);
    putfloat(static_cast<ucharbuf &>(p), f);
}

#endif
