// The screening of connection attempts at the server host's door, before
// ENet gives one a peer: addresses lately turned away, the connections one
// address may hold, and the pool of connections that have not logged in.
#include "admission.h"
#include "cube.h"
#include "serverhooks.h"
#include "server.h"

namespace admission
{
    namespace
    {
        // Addresses elsewhere that were lately turned away at the door: for
        // a while their connection attempts are dropped unread, so that an
        // address that keeps trying cannot keep the server busy with
        // handshakes to refuse.
        struct refusal
        {
            uint address;
            enet_uint32 at;
        };
        vector<refusal> refusals;

        bool coolingdown(uint address, enet_uint32 now)
        {
            loopv(refusals) if(refusals[i].address == address) return now - refusals[i].at < enet_uint32(REFUSAL_COOLDOWN);
            return false;
        }

        // When each peer of the host was first seen holding the connection
        // it holds, so that the oldest waiting connection is known. Every
        // peer comes from an attempt, and every attempt looks, so a peer is
        // seen at the latest with the attempt after its own.
        struct sighting
        {
            uint host;
            enet_uint16 port;
            enet_uint32 connectid, since;
        };
        vector<sighting> sightings;

        void look(const ENetHost *host, enet_uint32 now)
        {
            while(sightings.length() < int(host->peerCount)) sightings.add(sighting { 0, 0, 0, 0 });
            for(size_t i = 0; i < host->peerCount; i++)
            {
                const ENetPeer &peer = host->peers[i];
                sighting &s = sightings[i];
                if(peer.state == ENET_PEER_STATE_DISCONNECTED) s = sighting { 0, 0, 0, 0 };
                else if(s.host != peer.address.host || s.port != peer.address.port || s.connectid != peer.connectID)
                    s = sighting { peer.address.host, peer.address.port, peer.connectID, now };
            }
        }

        // A peer whose connection takes no player's place: still connecting,
        // connected without a login, or on its way out.
        bool pending(const ENetPeer &peer)
        {
            if(peer.state == ENET_PEER_STATE_DISCONNECTED) return false;
            const client *c = (const client *)peer.data;
            return !c || !server::loggedin(c->num);
        }

        // Whether the datagram asks for a connection (ENet acts on nothing
        // else addressed to no peer): a plain header, then the command.
        bool connectrequest(const ENetHost *host, enet_uint16 flags)
        {
            if(flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
            size_t at = sizeof(enet_uint16);
            if(flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) at += sizeof(enet_uint16);
            if(host->checksum) at += sizeof(enet_uint32);
            if(host->receivedDataLength < at + sizeof(ENetProtocolConnect)) return false;
            return (host->receivedData[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
        }

        struct waiting
        {
            uint address;
            enet_uint32 since;
            ENetPeer *peer;
        };

        bool earlier(enet_uint32 a, enet_uint32 b) { return int(a - b) < 0; }

        int byaddress(const waiting *a, const waiting *b)
        {
            if(a->address != b->address) return a->address < b->address ? -1 : 1;
            return earlier(a->since, b->since) ? -1 : earlier(b->since, a->since) ? 1 : 0;
        }

        // The waiting connection that makes room for an attempt of address:
        // the oldest of the addresses that hold the most of them, the
        // newcomer counted with its own address. So an address that holds
        // more than the others loses its own first, and one newcomer from
        // an address of its own is the last to go. An address's newcomers
        // never push out one of its own that came less than PENDING_GRACE
        // ago: an address may hold many (this machine's), and however fast
        // it sends, each of its connections has that long to log in. Null
        // when none is to go.
        ENetPeer *victim(vector<waiting> &pool, uint address, enet_uint32 now)
        {
            pool.sort(byaddress);
            const waiting *chosen = nullptr;
            int most = 0;
            for(int i = 0, next; i < pool.length(); i = next)
            {
                for(next = i + 1; next < pool.length() && pool[next].address == pool[i].address; next++);
                int n = next - i + (pool[i].address == address ? 1 : 0);
                if(n < most || (n == most && !earlier(pool[i].since, chosen->since))) continue;
                chosen = &pool[i];
                most = n;
            }
            if(!chosen || (chosen->address == address && now - chosen->since < enet_uint32(PENDING_GRACE))) return nullptr;
            return chosen->peer;
        }

        // It is told why, once; its address waits a while before it may try
        // again, so that it cannot push the others out as fast as it sends.
        // This machine's address never waits (its own players come from
        // it): its connections are let go untold instead, and learn by a
        // time-out, for a program that connects again as soon as it is
        // told would push out every newcomer of the machine in turn.
        void evict(ENetPeer *peer)
        {
            uint address = peer->address.host;
            client *c = (client *)peer->data;
            if(!server::thismachine(address))
            {
                if(c) disconnect_client(c->num, DISC_MAXCLIENTS, true);
                else enet_peer_disconnect_now(peer, DISC_MAXCLIENTS);
                turnedaway(address);
            }
            else if(c) drop_client(c->num, DISC_MAXCLIENTS);
            else enet_peer_reset(peer);
        }
    }

    void turnedaway(uint address)
    {
        if(server::thismachine(address)) return;
        enet_uint32 now = enet_time_get();
        loopvrev(refusals) if(refusals[i].address == address || now - refusals[i].at >= enet_uint32(REFUSAL_COOLDOWN)) refusals.remove(i);
        if(refusals.length() >= MAXREFUSALS) refusals.remove(0);
        refusals.add({ address, now });
    }

    // One attempt beyond what an address elsewhere may hold still goes
    // through, so that an honest extra client hears why it is turned away;
    // attempts past it are dropped unread, so that one address cannot fill
    // the host with handshakes. An attempt that finds the pool of waiting
    // connections full, or no peer free, makes room for itself, or is
    // dropped unread when none is to go: its program asks again.
    int ENET_CALLBACK screen(ENetHost *host, ENetEvent *)
    {
        if(host->receivedDataLength < sizeof(enet_uint16)) return 0;
        enet_uint16 header;
        memcpy(&header, host->receivedData, sizeof(header));
        header = ENET_NET_TO_HOST_16(header);
        // Only a connection attempt is addressed to no peer yet.
        if((header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
        const ENetAddress &from = host->receivedAddress;
        bool own = server::thismachine(from.host);
        enet_uint32 now = enet_time_get();
        if(!own && coolingdown(from.host, now)) return 1;
        look(host, now);
        int held = 0, free = 0;
        bool again = false;
        vector<waiting> pool;
        for(size_t i = 0; i < host->peerCount; i++)
        {
            ENetPeer &peer = host->peers[i];
            if(peer.state == ENET_PEER_STATE_DISCONNECTED)
            {
                free++;
                continue;
            }
            if(peer.address.host == from.host)
            {
                held++;
                // The same socket asking again: a resent request, which
                // ENet answers from the peer it has.
                if(peer.address.port == from.port) again = true;
            }
            if(pending(peer)) pool.add({ peer.address.host, sightings[i].since, &peer });
        }
        if(!own && held > int(server::MAXPERADDRESS)) return 1;
        if(again || !connectrequest(host, header & ENET_PROTOCOL_HEADER_FLAG_MASK)) return 0;
        if(free > 0 && pool.length() < int(MAXPENDING)) return 0;
        ENetPeer *peer = victim(pool, from.host, now);
        if(!peer) return 1;
        evict(peer);
        return 0;
    }
}
