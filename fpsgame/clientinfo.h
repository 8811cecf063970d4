// The game server's record of one connected client: who it is, what it may
// do, and what it sent that waits to be relayed to the others.
#ifndef KORVEX_CLIENTINFO_H
#define KORVEX_CLIENTINFO_H

#include "cube.h"
#include "editsel.h"
#include "serverwork.h"
#include <enet/enet.h>

namespace server
{
    struct gamestate
    {
        int state, editstate, lifesequence;

        gamestate() : state(CS_DEAD), editstate(CS_DEAD), lifesequence(0) {}
    };

    // Unique ids of records that have no player entity yet, and of the
    // dedicated server's own local client.
    enum { UID_BEFORE_LOGIN = -9005, UID_SERVER_CLIENT = -9000 };

    struct clientinfo
    {
        int clientnum;
        int overflow;    // messages since the last world-state packet
        int uniqueId;
        bool isAdmin;
        string name, team;
        int privilege;
        bool spectator;
        bool connected;  // broadcasts reach it
        bool local;      // an in-process client: trusted
        bool timesync, wantsmaster;
        int gameoffset, lastevent;
        gamestate state;
        vector<uchar> position, messages;
        ENetPacket *clipboard;   // one reference held
        int lastclipboard, needclipboard;
        bool newclipboard;       // the stored one has not gone to every other client yet
        // What its next paste pastes: the cells it copied last, or the
        // clipboard it sent since, measured at the first paste after it.
        blockmeasure pasteblock;
        bool pastemeasured;
        bool runningCurrentScenario;
        editallowance editwork;  // what its edits may still cost
        // Its login was accepted; a remote client that does not log in soon
        // after the greeting reached it (greetmillis, 0 until then) or
        // after connecting (connectmillis; both ENet's clock) is sent away.
        bool loggedin;
        enet_uint32 connectmillis, greetmillis;
        uint address;    // the peer's address (network order), 0 for local
        // What its requests made the server send to the other clients in
        // this period, and the message packets that wait for the next
        // period because that budget, its share of the server's time or its
        // edit allowance is spent (the first from heldoffset), each with the
        // time it came (totalmillis).
        int sentbytes, sentmessages;
        // What its messages may still cost the server's time.
        workallowance worktime;
        struct heldpacket
        {
            ENetPacket *packet;
            int arrived;
        };
        vector<heldpacket> held;
        int heldoffset, heldbytes;

        clientinfo()
            : clientnum(-1), overflow(0), uniqueId(UID_BEFORE_LOGIN), isAdmin(false), privilege(0), spectator(false),
              connected(false), local(false), timesync(false), wantsmaster(false), gameoffset(0), lastevent(0),
              clipboard(nullptr), lastclipboard(0), needclipboard(0), newclipboard(false), pastemeasured(false), runningCurrentScenario(false), loggedin(false),
              connectmillis(0), greetmillis(0), address(0), sentbytes(0), sentmessages(0), heldoffset(0), heldbytes(0)
        {
            name[0] = team[0] = '\0';
        }
    };
}

#endif
