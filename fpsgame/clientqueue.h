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
    extern vector<uchar> messages;
    extern bool messagereliable;
    extern int messagecn, lastping, needclipboard;
    extern char *&chat_sound;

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
    // Empties the queue unsent.
    void discardmessages();
    // The time of the last send, for the 33 ms pacing.
    extern int lastc2s;
}

#endif
