// The client's side of the game stream: its queue of outgoing messages and
// its position, sent at most every 33 ms, and the parse of what the server
// sends.
#ifndef KORVEX_CLIENTQUEUE_H
#define KORVEX_CLIENTQUEUE_H

#include "cube.h"
#include "editor.h"
#include "game.h"
#include "gamehooks.h"

struct selinfo;

namespace game
{
    // The bytes of the messages queued for the server.
    extern vector<uchar> messages;
    extern int lastping, needclipboard;
    extern char *&chat_sound;

    // Queues an edit message as addmsg does, with what replaying it costs
    // the other programs (replaycost): edits go only as fast as the server's
    // edit allowance takes them.
    bool addedit(int64_t cost, int type, const char *fmt, ...);
    // Queues a message already encoded, the code first, to arrive reliably.
    bool addencoded(const uchar *data, int len);
    // Sends what a packet of queued messages carries (the rest waits for the
    // next), with a ping when one is due.
    void sendmessages(fpsent *d);
    void sendposition(fpsent *d, bool reliable = false);
    void parsepositions(ucharbuf &p);
    void parsemessages(int cn, fpsent *d, ucharbuf &p);
    // After a received position moved another client's body.
    void updatepos(fpsent *d);
    void sendclipboard();
    // Queues the message that announces an edit operation of this program.
    void queueedit(const selinfo &sel, int op, int arg1, int arg2, int arg3);
    // Sends the edits of announceblock (gameprotocol.h).
    void queueblock(const selinfo &sel, bool clear, int unpacked, const uchar *packed, int len);
    // Empties the queue unsent, and starts the edit allowance afresh as a
    // new connection's.
    void discardmessages();
    // The time of the last send, for the 33 ms pacing.
    extern int lastc2s;
}

#endif
