// The game's client protocol as the engine and the game module call it:
// reading what the server sent, sending the own position, queued messages,
// chat and edits. Networking delivers it (fpsgame/client.cpp,
// clientparse.cpp and clientqueue.cpp; the server program's forms in
// engine/dedicated/serverlocal.cpp). What only the game module uses is in
// clientqueue.h.
#ifndef KORVEX_GAMEPROTOCOL_H
#define KORVEX_GAMEPROTOCOL_H

#include "editor.h"

struct selinfo;

namespace game
{
    // Queues one message for the next send (format letters: "r" reliable,
    // "c" on behalf of a player record, "i"/"f" with a count digit, "s", "v"
    // a count and integers); false when not connected.
    bool addmsg(int type, const char *fmt = nullptr, ...);
    // Sends the own position and the queued messages, at most every 33 ms
    // unless forced.
    void c2sinfo(bool force);
    // One chat line of the own player.
    void toserver(char *text);
    // Where the command line and the scripts send a chat line: toserver,
    // unless a test listens in its place.
    extern void (*sendchat)(char *text);
    // The announcement of a local edit operation to the other players.
    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3);
    // Whether this program's edits reach other players: it is connected to
    // a server and may edit there.
    bool sharesedits();
    // Whether the server has told of another player (not an NPC), who
    // holds this world too.
    bool othersshareworld();
    // Announces cells as the edits that give every other world the same:
    // with clear the selection's cells emptied, then the packed block (its
    // unpacked length, the bytes) pasted over them as the own copy buffer,
    // which therefore goes again before the next paste of the own.
    void announceblock(const selinfo &sel, bool clear, int unpacked, const uchar *packed, int len);
}

namespace game
{
    // Whether the client may enter edit mode (it says why not), and the
    // news that it entered or left it.
    bool allowedittoggle();
    void edittoggled(bool on);
}

#endif
