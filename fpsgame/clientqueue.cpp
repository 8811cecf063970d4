// The client's queue of game messages for the server, sent as one packet on
// channel 1 with a ping every 250 ms.
#include "clientqueue.h"
#include "cube.h"
#include "game.h"
#include "gamecodes.h"
#include "netclient.h"
#include "sendtap.h"
#include "packetbuf.h"
#include "gameprotocol.h"
#include "server.h"

namespace game
{
    bool connected = false, remote = false;
    vector<uchar> messages;
    bool messagereliable = false;
    int messagecn = -1;
    int lastping = 0;

    enum { PING_INTERVAL = 250 };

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

    bool addmsg(int type, const char *fmt, ...)
    {
        logger::log(logger::INFO, "Client: ADDMSG: adding a message of type %d\r\n", type);
        queued q;
        putint(q.p, type);
        va_list args;
        va_start(args, fmt);
        q.encode(fmt, args);
        va_end(args);
        checksize(type, q);
        if(sendtap::offer(-1, CHAN_MESSAGES, q.reliable, q.scratch, q.p.length())) return true;
        if(!connected) return false;
        if(q.reliable) messagereliable = true;
        if(q.cn != messagecn)
        {
            putint(messages, N_FROMAI);
            putint(messages, q.cn);
            messagecn = q.cn;
        }
        messages.put(q.scratch, q.p.length());
        return true;
    }

    void discardmessages()
    {
        messages.setsize(0);
        messagereliable = false;
        messagecn = -1;
    }

    void sendmessages(fpsent *d)
    {
        packetbuf p(MAXTRANS);
        if(messages.length())
        {
            p.put(messages.getbuf(), messages.length());
            messages.setsize(0);
            if(messagereliable) p.reliable();
            messagereliable = false;
            messagecn = -1;
        }
        if(lastmillis - lastping > PING_INTERVAL)
        {
            putint(p, N_PING);
            putint(p, lastmillis);
            lastping = lastmillis;
        }
        sendclientpacket(p.finalize(), CHAN_MESSAGES, d ? d->clientnum : -1);
    }
}
