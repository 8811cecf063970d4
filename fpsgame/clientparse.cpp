// The client's parse of what the server sends: positions on channel 0,
// messages on channel 1, among them the edits, chat and clipboards other
// clients relayed in blocks of their own. What the server sends is checked
// like any input: an edit outside the world is not replayed, a relayed block
// does not nest, and a code nobody takes ends the connection.
//
// The server program runs the same parse on what it sends its in-process
// clients, so that every relayed position moves the player's body and every
// relayed edit changes its own world too. It keeps no textures, plays and
// draws nothing, and skips what it cannot act on rather than dropping the
// rest of the packet.
#include "clientqueue.h"
#include "cube.h"
#include "editor.h"
#include "editsel.h"
#include "game.h"
#include "gamecodes.h"
#include "gamehooks.h"
#include "gameserver.h"
#include "message_system.h"
#include "netclient.h"
#include "network_system.h"
#include "octa.h"
#include "packetbuf.h"
#include "server.h"
#include "clientsession.h"
#ifdef CLIENT
#include "particlesystem.h"
#include "sound.h"
#endif

namespace game
{
    // Set when illegal content ended the parse (and the connection).
    static bool parsefailed = false;

    static void illegal(const char *what)
    {
        parsefailed = true;
        neterr(what, true);
    }

#ifdef CLIENT
    static const char *const EDITSEEN = "Edit command intercepted in client\r\n";

    static void remip(fpsent *d)
    {
        conoutf("%s remipped", colorname(d));
        mpremip(false);
    }

    static int receiver() { return ClientSystem::playerNumber; }

    static bool skippedtyped(int type, ucharbuf &p) { return false; }

    static bool unknown(int type, ucharbuf &p)
    {
        defformatstring(what)("unknown message code %d", type);
        illegal(what);
        return false;
    }
#else
    static const char *const EDITSEEN = "Edit command intercepted in client.h\r\n";

    // The server does not remip on request.
    static void remip(fpsent *d) {}

    static int receiver() { return 0; }

    // The server's own clients are sent what every player is sent; a typed
    // message the server has no handler for is read and dropped, not
    // refused (which would log it as an error each time).
    static bool skippedtyped(int type, ucharbuf &p)
    {
        MessageSystem::MessageType *t = MessageSystem::MessageManager::find(type);
        if(!t || MessageSystem::MessageManager::handledhere(type)) return false;
        static char text[MessageSystem::MAXMESSAGETEXT];
        for(const char *f = MessageSystem::fieldletters(t->format, MessageSystem::TO_CLIENT); *f; f++)
        {
            if(*f != 's') getint(p);
            else if(!getstring(text, p, sizeof(text))) p.forceoverread();
        }
        return true;
    }

    // The server's own clients are sent what their players may send each
    // other; a code this parse has no use for is stepped over by its size,
    // and only one without a fixed size ends the packet.
    static bool unknown(int type, ucharbuf &p)
    {
        int size = server::msgsizelookup(type);
        if(size <= 0)
        {
            logger::log(logger::WARNING, "server: code %d has no fixed size; the rest of the packet is skipped\r\n", type);
            return false;
        }
        logger::log(logger::DEBUG, "server: code %d is skipped\r\n", type);
        loopi(size - 1) getint(p);
        return true;
    }
#endif

    static void keepapart(fpsent *d)
    {
        float r = player1->radius + d->radius;
        float dx = player1->o.x - d->o.x, dy = player1->o.y - d->o.y, dz = player1->o.z - d->o.z;
        if(fabsf(dx) < r && fabsf(dy) < r && fabsf(dz) < d->eyeheight + player1->aboveeye &&
           player1->state != CS_SPECTATOR && d->state != CS_DEAD)
        {
            if(fabsf(dx) < fabsf(dy)) d->o.y += dy < 0 ? r - fabsf(dy) : -(r - fabsf(dy));
            else d->o.x += dx < 0 ? r - fabsf(dx) : -(r - fabsf(dx));
        }
    }

    void updatepos(fpsent *d)
    {
        if(player1 && d != player1) keepapart(d);
        if(lastmillis != d->lastupdate)
        {
            if(d->state != CS_SPAWNING && d->lastupdate) d->plag = (d->plag * 5 + lastmillis - d->lastupdate) / 6;
            d->lastupdate = lastmillis;
        }
        d->lastphysframe = lastmillis;
    }

    // A record naming this client is its own position coming back; the
    // body here is the one that is right.
    void parsepositions(ucharbuf &p)
    {
        while(p.remaining() > 0)
        {
            if(getint(p) != N_POS)
            {
                illegal("positions-type");
                return;
            }
            NetworkSystem::PositionUpdater::QuantizedInfo q;
            q.generateFrom(p);
            if(p.overread()) return;
            if(player1 && q.clientNumber == player1->clientnum) continue;
            q.applyToEntity();
        }
    }

    static bool readselection(ucharbuf &p, selinfo &sel)
    {
        int v[EDITSEL_FIELDS];
        loopi(EDITSEL_FIELDS) v[i] = getint(p);
        sel = selectionof(v);
        return !p.overread() && validselection(v, worldsize);
    }

    static void parseedit(int type, fpsent *d, ucharbuf &p)
    {
        logger::log(logger::DEBUG, "%s", EDITSEEN);
        selinfo sel;
        bool valid = readselection(p, sel);
        int args[3] = { 0, 0, 0 };
        int nargs = server::msgsizelookup(type) - 1 - EDITSEL_FIELDS;
        loopi(clamp(nargs, 0, 3)) args[i] = getint(p);
        if(!valid || p.overread())
        {
            logger::log(logger::WARNING, "edit %d with a selection outside the world; not replayed\r\n", type);
            return;
        }
#ifndef CLIENT
        // The server keeps no textures.
        if(type == N_EDITT || type == N_REPLACE)
        {
            logger::log(logger::DEBUG, "Server ignoring texture change (%s)\r\n", type == N_EDITT ? "a" : "b");
            return;
        }
#endif
        // Copies and pastes use the sender's copy buffer.
        if((type == N_COPY || type == N_PASTE) && !d) return;
        editinfo *none = nullptr;
        replayedit(type - N_EDITF, sel, args[0], args[1], args[2], d ? d->edit : none);
    }

    static void parsetext(fpsent *d, ucharbuf &p)
    {
        static char text[MessageSystem::MAXMESSAGETEXT];
        getstring(text, p, sizeof(text));
        filtertext(text, text, true, MAXSTRLEN - 1);
        if(d->state == CS_SPECTATOR) return;
#ifdef CLIENT
        particle_textcopy(vec(d->o).add(vec(0, 0, d->aboveeye + 4)), text, PART_TEXT, 2000, 0x32FF64, 4.0f, -8);
        if(chat_sound[0]) playsoundname(chat_sound);
#endif
        conoutf(CON_CHAT, "%s:\f0 %s", colorname(d), text);
    }

    static void parseclipboard(ucharbuf &p)
    {
        int cn = getint(p), unpacked = getint(p), packed = max(getint(p), 0);
        ucharbuf block = p.subbuf(packed);
        fpsent *d = getclient(cn);
        if(!d || p.overread()) return;
        if(unpacked <= 0 || unpacked > server::MAXCLIPBOARD_UNPACKED || block.maxlen < packed)
        {
            logger::log(logger::WARNING, "clipboard of client %d has impossible lengths (%d, %d); not unpacked\r\n", cn, unpacked, packed);
            return;
        }
        unpackeditinfo(d->edit, block.getbuf(), block.maxlen, unpacked);
    }

    // One client's relayed messages; blocks never come inside blocks.
    static bool parseclientblock(int cn, ucharbuf &p)
    {
        if(cn >= 0)
        {
            illegal("nested client block");
            return false;
        }
        int from = getint(p), len = getuint(p);
        ucharbuf block = p.subbuf(len);
        parsemessages(from, getclient(from), block);
        return !parsefailed;
    }

    // The server's clients never ping, so a pong there has no one to time.
    static void pong(ucharbuf &p)
    {
        int sent = getint(p);
        if(player1) player1->ping = (player1->ping * 5 + lastmillis - sent) / 6;
    }

    // Handles one message; false ends the parse.
    static bool parsemessage(int type, int cn, fpsent *d, ucharbuf &p)
    {
        switch(type)
        {
            case N_INITCLIENT:
            {
                int num = getint(p);
                bool existed = getclient(num) != nullptr;
                fpsent *nd = newclient(num);
                if(nd && !existed && !nd->name[0] && needclipboard >= 0) needclipboard++;
                return true;
            }
            case N_TEXT:
                if(!d) return false;
                parsetext(d, p);
                return true;
            case N_PONG: pong(p); return true;
            case N_SERVMSG:
            {
                static char text[MessageSystem::MAXMESSAGETEXT];
                getstring(text, p, sizeof(text));
                filtertext(text, text, true, MAXSTRLEN - 1);
                // One line of the console, as the server cannot forge others.
                filtercontrols(text);
                conoutf("%s", text);
                return true;
            }
            case N_REMIP:
                if(!d) return false;
                remip(d);
                return true;
            case N_CLIPBOARD: parseclipboard(p); return true;
            case N_CLIENT: return parseclientblock(cn, p);
        }
        if(type >= N_EDITF && type <= N_DELCUBE)
        {
            parseedit(type, d, p);
            return true;
        }
        logger::log(logger::INFO, "Client: Handling a non-typical message: %d\r\n", type);
        if(skippedtyped(type, p) || MessageSystem::MessageManager::receive(type, receiver(), cn, p)) return true;
        return unknown(type, p);
    }

    void parsemessages(int cn, fpsent *d, ucharbuf &p)
    {
        while(p.remaining() > 0 && !p.overread())
        {
            int type = getint(p);
            logger::log(logger::INFO, "Client: Parsing a message of type %d\r\n", type);
            if(!parsemessage(type, cn, d, p)) return;
        }
    }

    void parsepacketclient(int chan, packetbuf &p)
    {
        logger::log(logger::INFO, "Client: Receiving packet, channel: %d\r\n", chan);
        parsefailed = false;
        switch(chan)
        {
            case CHAN_POSITIONS: parsepositions(p); break;
            case CHAN_MESSAGES: parsemessages(-1, nullptr, p); break;
        }
    }
}
