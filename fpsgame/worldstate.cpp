// The relay of what clients sent: once per 33 ms the positions and messages
// of every client are gathered into one doubled buffer, so that each
// recipient's packet (everyone's data but its own) is a slice of shared
// memory, freed when ENet releases the last slice. The table of where each
// client's own data sits grows with the clients, NPCs included. Clipboards
// are forwarded from here too.
#include "clientinfo.h"
#include "cube.h"
#include "game.h"
#include "gamecodes.h"
#include "gameserver.h"
#include "server.h"

namespace server
{
    struct worldstate
    {
        int uses;
        vector<uchar> positions, messages;
    };

    static vector<worldstate *> worldstates;
    static enet_uint32 lastsend = 0;

    // Where a client's own data sits in the batch, -1 when it has none.
    struct share
    {
        int posoff, poslen, msgoff, msglen;
    };

    static bool contains(const vector<uchar> &v, const void *data)
    {
        return v.length() && data >= v.getbuf() && data < v.getbuf() + v.length();
    }

    static void cleanworldstate(ENetPacket *packet)
    {
        loopv(worldstates)
        {
            worldstate *ws = worldstates[i];
            if(!contains(ws->positions, packet->data) && !contains(ws->messages, packet->data)) continue;
            if(!--ws->uses)
            {
                delete ws;
                worldstates.remove(i);
            }
            return;
        }
    }

    static void gather(worldstate &ws, vector<share> &shares)
    {
        loopv(clients)
        {
            clientinfo &ci = *clients[i];
            share &s = shares.add();
            ci.overflow = 0;
            ci.sentbytes = ci.sentmessages = 0;
            s.posoff = s.msgoff = -1;
            s.poslen = s.msglen = 0;
            if(ci.position.length())
            {
                logger::log(logger::INFO, "SERVER: prepping relayed N_POS data for sending %d, size: %d\r\n", ci.clientnum, ci.position.length());
                s.posoff = ws.positions.length();
                s.poslen = ci.position.length();
                ws.positions.put(ci.position.getbuf(), ci.position.length());
            }
            if(ci.messages.length())
            {
                s.msgoff = ws.messages.length();
                putint(ws.messages, N_CLIENT);
                putint(ws.messages, ci.clientnum);
                putuint(ws.messages, ci.messages.length());
                ws.messages.put(ci.messages.getbuf(), ci.messages.length());
                s.msglen = ws.messages.length() - s.msgoff;
            }
        }
    }

    // Appends a second copy, so that any slice of the data's length that
    // starts inside the first copy holds every client's data once.
    static void doubled(vector<uchar> &v)
    {
        int n = v.length();
        if(!n) return;
        v.reserve(n);
        v.put(v.getbuf(), n);
    }

    // Everyone's data but the recipient's own: the slice after its own.
    static void sendslice(worldstate &ws, vector<uchar> &data, int total, int off, int len, int cn, int chan, int flags)
    {
        int start = off < 0 ? 0 : off + len, size = off < 0 ? total : total - len;
        if(size <= 0) return;
        ENetPacket *packet = enet_packet_create(data.getbuf() + start, size, flags | ENET_PACKET_FLAG_NO_ALLOCATE);
        if(!packet) abort(); // out of memory
        logger::log(logger::INFO, chan ? "Sending messages packet to %d\r\n" : "Sending positions packet to %d\r\n", cn);
        sendpacket(cn, chan, packet);
        if(!packet->referenceCount)
        {
            enet_packet_destroy(packet);
            return;
        }
        ws.uses++;
        packet->freeCallback = cleanworldstate;
    }

    // A client without a body yet (before its login) has no use for the
    // others' data; an NPC's client is the server itself.
    static bool receives(const clientinfo &ci)
    {
        fpsent *d = game::getclient(ci.clientnum);
        if(!d) return false;
#ifdef SERVER
        if(d->serverControlled && d->uniqueId != UID_SERVER_CLIENT) return false;
#endif
        return true;
    }

    // The client's slices of the batch; its own data is emptied also when
    // it received nothing: kept, it would go out again with every later
    // world state.
    static void relayto(worldstate &ws, clientinfo &ci, const share &s, int P, int M)
    {
        logger::log(logger::INFO, "Processing update relaying for %d:%d\r\n", ci.clientnum, ci.uniqueId);
        if(receives(ci))
        {
            if(P) sendslice(ws, ws.positions, P, s.posoff, s.poslen, ci.clientnum, CHAN_POSITIONS, 0);
            if(M) sendslice(ws, ws.messages, M, s.msgoff, s.msglen, ci.clientnum, CHAN_MESSAGES,
                            reliablemessages ? ENET_PACKET_FLAG_RELIABLE : 0);
        }
        ci.position.setsize(0);
        ci.messages.setsize(0);
    }

    static bool buildworldstate()
    {
        worldstate *ws = new worldstate;
        // The build's own use: the flush below may release every slice made
        // so far before the in-process clients have theirs.
        ws->uses = 1;
        vector<share> shares;
        gather(*ws, shares);
        int P = ws->positions.length(), M = ws->messages.length();
        logger::log(logger::INFO, "SERVER: prepping sum of relayed data for sending, size: %d,%d\r\n", P, M);
        doubled(ws->positions);
        doubled(ws->messages);
        // The batch is kept before any slice can be released.
        worldstates.add(ws);
        // The remote players' slices leave first: an in-process client takes
        // its slice at once, applying every position of it to its bodies,
        // which with many players takes longer than queueing all the others,
        // and the players need not wait for that. What the in-process
        // clients send meanwhile goes with the caller's flush.
        loopv(clients) if(!clients[i]->local) relayto(*ws, *clients[i], shares[i], P, M);
        bool queued = ws->uses > 1;
        if(queued && serverhost) enet_host_flush(serverhost);
        int before = ws->uses;
        loopv(clients) if(clients[i]->local) relayto(*ws, *clients[i], shares[i], P, M);
        queued = queued || ws->uses > before;
        reliablemessages = false;
        if(--ws->uses) return queued;
        worldstates.removeobj(ws);
        delete ws;
        return queued;
    }

    // The grid moves on also while nobody is connected, so that the next
    // world state is never overdue for good.
    bool sendpackets(bool force)
    {
        enet_uint32 now = enet_time_get(), elapsed = now - lastsend;
        if(elapsed < WORLDSTATE_PERIOD && !force) return false;
        lastsend += elapsed - elapsed % WORLDSTATE_PERIOD;
        return !clients.empty() && buildworldstate();
    }

    int untilworldstate()
    {
        enet_uint32 elapsed = enet_time_get() - lastsend;
        return elapsed >= enet_uint32(WORLDSTATE_PERIOD) ? 0 : int(WORLDSTATE_PERIOD - elapsed);
    }

    // A clipboard that came since the last paste replaces the copier's
    // buffer on every other client (an undo step travels so); after that,
    // only clients that joined at or after the copy lack the copier's
    // buffer. The messages already gathered, the copy among them, go first.
    void sendclipboard(clientinfo *ci)
    {
        bool everyone = ci->newclipboard;
        if(!ci->clipboard || (!everyone && !ci->lastclipboard)) return;
        ci->newclipboard = false;
        bool flushed = false;
        loopv(clients)
        {
            clientinfo &other = *clients[i];
            if(&other == ci || (!everyone && other.needclipboard - ci->lastclipboard < 0)) continue;
            if(!flushed)
            {
                flushserver(true);
                flushed = true;
            }
            countsent(other.clientnum, int(ci->clipboard->dataLength));
            sendpacket(other.clientnum, CHAN_MESSAGES, ci->clipboard);
        }
    }
}
