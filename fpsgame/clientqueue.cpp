// The client's queue of game messages for the server, sent as one packet on
// channel 1 every 33 ms with a ping every 250 ms. Each packet takes only
// what the server takes from one client in a period, so that a burst (a
// script's edits, a run of undos) is spread over the periods that follow
// instead of being held back or refused there.
#include "clientqueue.h"
#include "cube.h"
#include "editsel.h"
#include "game.h"
#include "gamecodes.h"
#include "gameserver.h"
#include "netclient.h"
#include "sendtap.h"
#include "packetbuf.h"
#include "gameprotocol.h"
#include "server.h"

namespace game
{
    bool connected = false, remote = false;
    vector<uchar> messages;
    int lastping = 0;

    enum { PING_INTERVAL = 250 };

    // What one packet carries at most: a quarter of the messages and of the
    // bytes to relay that the server takes from a client in a period, so
    // that packets the network delivers together still fit. A longer
    // message (a clipboard) goes alone.
    enum
    {
        PACKETMESSAGES = server::MAXMESSAGESPERPERIOD / 4,
        PACKETBYTES = server::MAXRELAYED / 4,
    };

    // One message in messages: where its bytes end, on whose behalf it is
    // sent (-1 for the player), whether it must arrive, and what replaying
    // it costs the other programs (an edit's cubes, else 0).
    struct pending
    {
        int end, cn;
        bool reliable;
        int64_t cost;
    };
    static vector<pending> queue;

    // The server's edit allowance as this client spends it, earned a
    // quarter more slowly than the server earns it, so that edits sent by
    // it never wait there for long.
    static editallowance makepace()
    {
        editallowance a;
        a.refill = EDITREFILL * 4 / 3;
        return a;
    }
    static editallowance pace = makepace();

    // The message's values after its code; counts the integers, and tells
    // whether its length varies and on whose behalf it is sent.
    struct queued
    {
        uchar scratch[MAXTRANS];
        ucharbuf p;
        int numi = 1, cn = -1;
        bool reliable = false, variable = false;

        queued() : p(scratch, sizeof(scratch)) {}

        void encode(const char *f, va_list args)
        {
            for(; f && *f; f++) switch(*f)
            {
                case 'r': reliable = true; break;
                case 'c':
                {
                    fpsent *d = va_arg(args, fpsent *);
                    cn = !d || d == player1 ? -1 : d->clientnum;
                    break;
                }
                case 'i': { int n = formatcount(f); loopi(n) putint(p, va_arg(args, int)); numi += n; break; }
                case 'f': { int n = formatcount(f); loopi(n) putfloat(p, float(va_arg(args, double))); variable = true; break; }
                case 's': sendstring(va_arg(args, const char *), p); variable = true; break;
                case 'v':
                {
                    int n = va_arg(args, int);
                    const int *v = va_arg(args, const int *);
                    if(v) loopi(n) putint(p, v[i]);
                    numi += max(n, 0);
                    break;
                }
            }
        }
    };

    // The formats are the program's own constants: a wrong count is a
    // fault of this program, not of anything it received.
    static void checksize(int type, const queued &q)
    {
        if(type >= 1000) return;
        int size = server::msgsizelookup(type);
        if(size > 0 && (q.variable ? 0 : q.numi) != size) fatal("inconsistent msg size for %d (%d != %d)", type, q.numi, size);
    }

    static bool enqueue(const uchar *data, int len, int cn, bool reliable, int64_t cost)
    {
        if(sendtap::offer(-1, CHAN_MESSAGES, reliable, data, len)) return true;
        if(!connected) return false;
        messages.put(data, len);
        pending &m = queue.add();
        m.end = messages.length();
        m.cn = cn;
        m.reliable = reliable;
        m.cost = cost;
        return true;
    }

    static bool queuemsg(int64_t cost, int type, const char *fmt, va_list args)
    {
        logger::log(logger::INFO, "Client: ADDMSG: adding a message of type %d\r\n", type);
        queued q;
        putint(q.p, type);
        q.encode(fmt, args);
        checksize(type, q);
        return enqueue(q.scratch, q.p.length(), q.cn, q.reliable, cost);
    }

    bool addmsg(int type, const char *fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        bool taken = queuemsg(0, type, fmt, args);
        va_end(args);
        return taken;
    }

    bool addedit(int64_t cost, int type, const char *fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        bool taken = queuemsg(cost, type, fmt, args);
        va_end(args);
        return taken;
    }

    bool addencoded(const uchar *data, int len) { return enqueue(data, len, -1, true, 0); }

    void discardmessages()
    {
        messages.setsize(0);
        queue.setsize(0);
        pace = makepace();
    }

    // The queued messages that go in this packet, from the first: as many
    // as a packet carries, and edits while the allowance has anything left.
    static int packetful()
    {
        int n = 0, bytes = 0;
        for(; n < queue.length() && n < PACKETMESSAGES; n++)
        {
            int len = queue[n].end - (n ? queue[n - 1].end : 0);
            if(n && bytes + len > PACKETBYTES) break;
            if(queue[n].cost > 0 && !pace.spend(queue[n].cost, totalmillis)) break;
            bytes += len;
        }
        return n;
    }

    // Moves the first n queued messages into the packet, each run of them
    // on another's behalf behind the code that says whose.
    static void takemessages(packetbuf &p, int n)
    {
        int cn = -1, start = 0;
        loopi(n)
        {
            const pending &m = queue[i];
            if(m.cn != cn)
            {
                putint(p, N_FROMAI);
                putint(p, m.cn);
                cn = m.cn;
            }
            if(m.reliable) p.reliable();
            p.put(messages.getbuf() + start, m.end - start);
            start = m.end;
        }
        messages.remove(0, start);
        queue.remove(0, n);
        loopv(queue) queue[i].end -= start;
    }

    void sendmessages(fpsent *d)
    {
        packetbuf p(MAXTRANS);
        takemessages(p, packetful());
        if(lastmillis - lastping > PING_INTERVAL)
        {
            putint(p, N_PING);
            putint(p, lastmillis);
            lastping = lastmillis;
        }
        sendclientpacket(p.finalize(), CHAN_MESSAGES, d ? d->clientnum : -1);
    }
}
