// The game server's parse of one client packet: every code is vetted, then
// handled here, offered to the message system, or read and relayed to the
// other clients. Everything a peer sends is hostile input: a packet either
// parses as the stream it claims to be or ends with its sender's
// disconnection, and only what the other clients can parse is relayed.
#include "clientinfo.h"
#include "cube.h"
#include "editsel.h"
#include "gamecodes.h"
#include "gameserver.h"
#include "message_system.h"
#include "messages.h"
#include "network_system.h"
#include "octa.h"
#include "packetbuf.h"
#include "peerhooks.h"
#include "platform.h"
#include "scriptcall.h"
#include "server.h"

namespace server
{
    bool reliablemessages = false;

    static int stamp() { return totalmillis ? totalmillis : 1; }

    static void releaseclipboard(clientinfo *ci)
    {
        if(!ci->clipboard) return;
        if(!--ci->clipboard->referenceCount) enet_packet_destroy(ci->clipboard);
        ci->clipboard = nullptr;
    }

    // What a client's messages may hold between two world states; the
    // server's own clients are trusted. A remote client past it is sent away.
    static bool roomfor(clientinfo *ci, int n)
    {
        if(ci->local || ci->messages.length() + n <= MAXRELAYED) return true;
        logger::log(logger::ERROR, "client %d sent more than %d bytes to relay in one period\r\n", ci->clientnum, int(MAXRELAYED));
        disconnect_client(ci->clientnum, DISC_OVERFLOW);
        return false;
    }

    // Appends the message that started at start, as it was received.
    static bool relay(clientinfo *ci, ucharbuf &p, int start)
    {
        if(!roomfor(ci, p.length() - start)) return false;
        ci->messages.put(p.getbuf() + start, p.length() - start);
        return true;
    }

    // A remote client moves its own body only; the server's own clients
    // move the NPCs too.
    static bool parseposition(clientinfo *ci, ucharbuf &p)
    {
        NetworkSystem::PositionUpdater::QuantizedInfo q;
        q.generateFrom(p);
        if(p.overread()) return false;
        int cn = q.clientNumber;
        if(cn < 0 || cn >= getnumclients() || (!ci->local && cn != ci->clientnum))
        {
            logger::log(logger::ERROR, "client %d sent a position for client %d\r\n", ci->clientnum, cn);
            disconnect_client(ci->clientnum, DISC_CN);
            return false;
        }
        // The server's own clients announce its NPCs whatever their records say.
        if(!ci->local && !ci->runningCurrentScenario) return true;
        logger::log(logger::INFO, "SERVER: relaying N_POS data for client %d\r\n", cn);
        ci->position.setsize(0);
        q.applyToBuffer(ci->position);
        return true;
    }

    static bool consumedbyscripts(clientinfo *ci, const char *text)
    {
        if(!scriptcall::isfunction("handle_textmsg")) return false;
        scriptcall call(nullptr, "handle_textmsg");
        call.arg(ci->uniqueId).arg(text);
        peerhooks::run(call, "handle_textmsg", 1);
        return call.resulttrue();
    }

    // A hook that fails has not answered, so the line is still relayed.
    static bool parsetext(clientinfo *ci, ucharbuf &p)
    {
        static char text[MessageSystem::MAXMESSAGETEXT];
        getstring(text, p, sizeof(text));
        filtertext(text, text, true, MAXSTRLEN - 1);
        if(p.overread() || consumedbyscripts(ci, text) || ci->local) return true;
        if(!roomfor(ci, int(strlen(text)) + 2)) return false;
        putint(ci->messages, N_TEXT);
        sendstring(text, ci->messages);
        return true;
    }

    static void skipbytes(ucharbuf &p, int n)
    {
        if(n > 0) p.subbuf(n);
    }

    // The block is stored even when its lengths are impossible (both then
    // read 0), so that receivers still learn that the client copied.
    static void parseclipboard(clientinfo *ci, ucharbuf &p)
    {
        int unpacked = getint(p), packed = getint(p);
        releaseclipboard(ci);
        if(ci->state.state == CS_SPECTATOR || !mayedit(ci))
        {
            skipbytes(p, packed);
            return;
        }
        if(packed < 1 || packed > MAXCLIPBOARD_PACKED || unpacked <= 0 || unpacked > MAXCLIPBOARD_UNPACKED)
        {
            skipbytes(p, packed);
            unpacked = packed = 0;
        }
        packetbuf q(packed + 32, ENET_PACKET_FLAG_RELIABLE);
        putint(q, N_CLIPBOARD);
        putint(q, ci->clientnum);
        putint(q, unpacked);
        putint(q, packed);
        if(packed > 0)
        {
            ucharbuf block = p.subbuf(packed);
            q.put(block.getbuf(), block.maxlen);
            if(block.maxlen < packed) p.forceoverread();
        }
        ci->clipboard = q.finalize();
        ci->clipboard->referenceCount++;
        ci->newclipboard = true;
        ci->pastemeasured = false;
    }

    // The block of a stored clipboard, after the header parseclipboard put
    // before it.
    static blockmeasure measureclipboard(const ENetPacket *clipboard)
    {
        ucharbuf q(clipboard->data, int(clipboard->dataLength));
        getint(q);
        getint(q);
        int unpacked = getint(q), packed = getint(q);
        if(q.overread() || packed > q.remaining()) return blockmeasure();
        return measurepacked(q.getbuf() + q.length(), packed, unpacked);
    }

    // What the client's next paste pastes, measured once: unpacking a
    // clipboard is work, done only for a paste that pays for it.
    static const blockmeasure *pasted(clientinfo *ci)
    {
        if(!ci->pastemeasured)
        {
            ci->pasteblock = ci->clipboard ? measureclipboard(ci->clipboard) : blockmeasure();
            ci->pastemeasured = true;
        }
        return &ci->pasteblock;
    }

    // The name of a typed message that travels from the server to its
    // clients, or null. Where the server reads one too, it is what its
    // in-process clients are sent, never what a peer claims to send.
    static const char *towardsclients(int type)
    {
        switch(type)
        {
#define TOWARDS(name, code, dir, format) case code: return MessageSystem::dir != MessageSystem::TO_SERVER ? #name : nullptr;
            MESSAGE_CATALOGUE(TOWARDS)
#undef TOWARDS
        }
        return nullptr;
    }

    static bool isedit(int type) { return type >= N_EDITF && type <= N_DELCUBE; }

    // Every world operation a client's message makes the others do pays
    // from the same allowance: the edits and the remip.
    static bool costsedit(int type) { return isedit(type) || type == N_REMIP; }

    // An edit or a remip is relayed only from a client with edit rights,
    // with an edit's selection inside the world and while the client's
    // world operations have not cost too much of late; either way it has
    // been read whole.
    static bool mayrelayedit(clientinfo *ci, int type, const int *fields)
    {
        if(!mayedit(ci))
        {
            logger::log(logger::WARNING, "client %d has no edit rights; edit %d dropped\r\n", ci->clientnum, type);
            return false;
        }
        if(isedit(type) && !validselection(fields, worldsize))
        {
            logger::log(logger::WARNING, "client %d sent edit %d with a selection outside the world; dropped\r\n", ci->clientnum, type);
            return false;
        }
        // The edit allowance is spent before a paste's block is measured.
        const blockmeasure *paste = type == N_PASTE && !ci->local && ci->editwork.left(totalmillis) > 0 ? pasted(ci) : nullptr;
        if(costsedit(type) && !ci->local && !spendedit(ci->editwork, type, fields, totalmillis, paste))
        {
            if(int n = ci->editwork.refused(totalmillis))
                logger::log(logger::WARNING, "client %d sent edits beyond what its edits may cost; %d dropped\r\n", ci->clientnum, n);
            return false;
        }
        return true;
    }

    // Clients parse the edits and nothing else of the older game codes: a
    // code they cannot parse would disconnect every one of them.
    static bool clientsparse(int type) { return isedit(type) || type == N_REMIP; }

    // A message of the size table: read whole, then relayed when clients
    // parse it and the sender may send it.
    static bool parsegeneric(clientinfo *ci, int type, ucharbuf &p, int start)
    {
        logger::log(logger::DEBUG, "Relaying Mekel protocol message: %d\r\n", type);
        int size = msgsizelookup(type);
        if(size <= 0)
        {
            disconnect_client(ci->clientnum, DISC_TAGT);
            return false;
        }
        int fields[32] = {};
        for(int i = 0; i < size - 1; i++)
        {
            int v = getint(p);
            if(i < int(sizeofarray(fields))) fields[i] = v;
        }
        if(p.overread()) return false;
        if(!ci->runningCurrentScenario) return true;
        if(!clientsparse(type))
        {
            logger::log(logger::DEBUG, "Server: code %d is not relayed: clients do not parse it\r\n", type);
            return true;
        }
        if(ci->state.state == CS_SPECTATOR || (ci->local && ci->uniqueId != UID_SERVER_CLIENT) || !mayrelayedit(ci, type, fields))
            return true;
        if(!relay(ci, p, start)) return false;
        // Every program copies these cells: the client's pastes paste them.
        if(type == N_COPY && !ci->local)
        {
            ci->pasteblock = measurecopying(selectionof(fields));
            ci->pastemeasured = true;
        }
        logger::log(logger::DEBUG, "Relaying complete\r\n");
        return true;
    }

    // Handles one message; false ends the packet.
    static bool parsemessage(clientinfo *ci, int type, ucharbuf &p, int start)
    {
        switch(type)
        {
            case -1: disconnect_client(ci->clientnum, DISC_TAGT); return false;
            case -2: disconnect_client(ci->clientnum, DISC_OVERFLOW); return false;
            case N_POS: return parseposition(ci, p);
            case N_TEXT: return parsetext(ci, p);
            case N_PING: sendf(ci->clientnum, CHAN_MESSAGES, "ii", N_PONG, getint(p)); return true;
            case N_CLIENTPING: getint(p); return true;
            // The acting client of the messages that follow; its messages
            // are still the sender's own here.
            case N_FROMAI: getint(p); return true;
            case N_COPY:
                if(mayedit(ci))
                {
                    releaseclipboard(ci);
                    ci->lastclipboard = stamp();
                }
                return parsegeneric(ci, type, p, start);
            case N_PASTE:
                if(mayedit(ci) && ci->state.state != CS_SPECTATOR) sendclipboard(ci);
                return parsegeneric(ci, type, p, start);
            case N_CLIPBOARD: parseclipboard(ci, p); return true;
        }
        logger::log(logger::DEBUG, "Server: Handling a non-typical message: %d\r\n", type);
        if(const char *name = ci->local ? nullptr : towardsclients(type))
        {
            // No handler here takes it from a peer.
            logger::log(logger::ERROR, "Trying to receive a message, but no handler present: %s (%d)\r\n", name, type);
            disconnect_client(ci->clientnum, DISC_TAGT);
            return false;
        }
        if(MessageSystem::MessageManager::receive(type, -1, ci->clientnum, p)) return true;
        return parsegeneric(ci, type, p, start);
    }

    // The remote client whose packet is being parsed: what the server sends
    // meanwhile to the others is sent on its behalf.
    static clientinfo *actor = nullptr;

    static bool counted(const clientinfo *to) { return to && !to->local && to != actor; }

    void countsent(int cn, int bytes, int exclude)
    {
        if(!actor || actor->local) return;
        int n = 0;
        if(cn >= 0) n = counted(getinfo(cn)) ? 1 : 0;
        else loopv(clients) if(clients[i]->clientnum != exclude && allowbroadcast(clients[i]->clientnum) && counted(clients[i])) n++;
        actor->sentbytes += bytes * n;
        actor->sentmessages += n;
    }

    // The budget grows with the clients it reaches: each of them gets at
    // most the budget's worth of one client's requests per period.
    static bool oversendbudget(const clientinfo *ci)
    {
        int others = max(remoteclients() - 1, 1);
        return ci->sentbytes >= SENDBUDGET_BYTES * others || ci->sentmessages >= SENDBUDGET_MESSAGES * others;
    }

    // What it makes the server send, and the server's time it takes: a
    // request that is refused costs its sender that time too.
    static bool overbudget(clientinfo *ci)
    {
        if(ci->local) return false;
        return oversendbudget(ci) || !ci->worktime.left(totalmillis);
    }

    // What a remote client's messages may take of one period beside what
    // they make the server send: half the messages a period takes from it
    // (the other half is for its positions) and half of what it may have
    // relayed, so that no message of a player's finds the period full.
    static bool periodfull(const clientinfo *ci)
    {
        return !ci->local && (ci->overflow >= MAXMESSAGESPERPERIOD / 2 || ci->messages.length() >= MAXRELAYED / 2);
    }

    // An edit of a client with edit rights waits while its edit allowance
    // has nothing left; it is read once it has.
    static bool editwaits(clientinfo *ci, int type)
    {
        return !ci->local && costsedit(type) && mayedit(ci) && ci->editwork.left(totalmillis) <= 0;
    }

    // Keeps the packet from offset on for the next period; false when the
    // client already has too much waiting, and is sent away, told why.
    static bool hold(clientinfo *ci, ENetPacket *packet, int offset)
    {
        int bytes = int(packet->dataLength) - offset;
        bool waitedlong = ci->held.length() && totalmillis - ci->held[0].arrived > MAXHELDWAIT;
        if(ci->heldbytes + bytes > MAXHELD || waitedlong)
        {
            if(!ci->worktime.left(totalmillis))
            {
                logger::log(logger::ERROR, "client %d sent more while its messages kept the server busy beyond their share of its time; "
                            "disconnected\r\n", ci->clientnum);
                sendf(ci->clientnum, CHAN_MESSAGES, "ris", N_SERVMSG,
                      "The server disconnects you: your messages kept it busier than it lets one player.");
            }
            else
            {
                logger::log(logger::ERROR, "client %d asked for more than the server sends for one client; disconnected\r\n", ci->clientnum);
                sendf(ci->clientnum, CHAN_MESSAGES, "ris", N_SERVMSG,
                      "The server disconnects you: you sent far more than it takes from one player.");
            }
            disconnect_client(ci->clientnum, DISC_OVERFLOW);
            return false;
        }
        if(ci->held.empty()) ci->heldoffset = offset;
        packet->referenceCount++;
        clientinfo::heldpacket &h = ci->held.add();
        h.packet = packet;
        h.arrived = totalmillis;
        ci->heldbytes += bytes;
        return true;
    }

    static void release(ENetPacket *packet)
    {
        if(!--packet->referenceCount) enet_packet_destroy(packet);
    }

    void releaseheld(clientinfo *ci)
    {
        if(actor == ci) actor = nullptr;
        loopv(ci->held) release(ci->held[i].packet);
        ci->held.setsize(0);
        ci->heldoffset = ci->heldbytes = 0;
    }

    enum parsed { PARSED, STOPPED, GONE };

    // Parses messages from the cursor on; message packets stop where the
    // sender's budget for this period is spent, or at an edit that has to
    // wait for its allowance, the cursor at the first message not parsed.
    static parsed parsemessages(clientinfo *ci, int chan, packetbuf &p)
    {
        int sender = ci->clientnum;
        // A packet of an in-process client may be parsed within another
        // client's (a script that a request runs makes an NPC send): that
        // one is the sender again afterwards, if it is still there.
        struct sendingas
        {
            clientinfo *outer = actor;
            int outercn = actor ? actor->clientnum : -1;
            sendingas(clientinfo *ci) { actor = ci; }
            ~sendingas() { actor = outer && getinfo(outercn) == outer ? outer : nullptr; }
        } as(ci);
        parsed result = PARSED;
        // What each message costs the server's thread, the scripts it runs
        // included, is charged to a remote sender.
        long long clock = ci->local ? 0 : platform::threadmicros();
        while(p.remaining() > 0 && !p.overread())
        {
            if(chan == CHAN_MESSAGES && (overbudget(ci) || periodfull(ci)))
            {
                result = STOPPED;
                break;
            }
            int start = p.length();
            int code = getint(p);
            if(chan == CHAN_MESSAGES && editwaits(ci, code))
            {
                p.len = start;
                result = STOPPED;
                break;
            }
            int type = checktype(code, ci);
            logger::log(logger::INFO, "Server: Parsing a message of type %d\r\n", type);
            bool goes = parsemessage(ci, type, p, start);
            // The handlers may have disconnected the sender.
            if(getinfo(sender) != ci) return GONE;
            if(!ci->local)
            {
                long long now = platform::threadmicros();
                ci->worktime.spend(now - clock);
                clock = now;
            }
            if(!goes) break;
        }
        return result;
    }

    void parsepacket(int sender, int chan, packetbuf &p)
    {
        logger::log(logger::INFO, "Server: Parsing packet, %d-%d\r\n", sender, chan);
        if(sender < 0) return;
        if(p.packet->flags & ENET_PACKET_FLAG_RELIABLE) reliablemessages = true;
        clientinfo *ci = getinfo(sender);
        if(!ci)
        {
            logger::log(logger::ERROR, "ci is null. Sender: %ld\r\n", long(sender));
            return;
        }
        // Nothing travels on the file channel.
        if(chan == CHAN_FILES) return;
        // Messages keep their order behind those that wait.
        if(chan == CHAN_MESSAGES && ci->held.length())
        {
            hold(ci, p.packet, 0);
            return;
        }
        if(parsemessages(ci, chan, p) == STOPPED) hold(ci, p.packet, p.length());
    }

    // The client's waiting packets in order, until its budget is spent
    // again; a packet read past its end ends the client as it would have.
    static void parseheldof(clientinfo *ci)
    {
        int cn = ci->clientnum;
        while(ci->held.length() && !overbudget(ci))
        {
            ENetPacket *packet = ci->held[0].packet;
            int offset = ci->heldoffset;
            // Kept while it is read, also when its client goes meanwhile.
            packet->referenceCount++;
            packetbuf p(packet);
            p.len = offset;
            // What it relays now goes out with this period's relay, which
            // must be as reliable as the packet it came in.
            if(packet->flags & ENET_PACKET_FLAG_RELIABLE) reliablemessages = true;
            parsed result = parsemessages(ci, CHAN_MESSAGES, p);
            release(packet);
            if(result == GONE) return;
            if(result == STOPPED)
            {
                ci->heldbytes -= p.length() - offset;
                ci->heldoffset = p.length();
                return;
            }
            ci->held.remove(0);
            ci->heldbytes -= int(packet->dataLength) - offset;
            ci->heldoffset = 0;
            bool overread = p.overread();
            release(packet);
            if(overread)
            {
                disconnect_client(cn, DISC_EOP);
                return;
            }
        }
    }

    void parseheld()
    {
        vector<int> waiting;
        loopv(clients) if(clients[i]->held.length()) waiting.add(clients[i]->clientnum);
        loopv(waiting) if(clientinfo *ci = getinfo(waiting[i])) parseheldof(ci);
    }
}
