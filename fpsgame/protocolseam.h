// The game's client protocol as the engine and the game module call it:
// reading what the server sent, sending the own position, queued messages,
// chat and edits, and following another player while spectating. Delivered
// by networking; until it exists, protocolstub.cpp.
#ifndef KORVEX_PROTOCOLSEAM_H
#define KORVEX_PROTOCOLSEAM_H

#include "cube.h"

struct fpsent;
struct selinfo;

// The client connection: received packets, and the report of illegal
// content from the server.
void gets2c();
void neterr(const char *text, bool disc = true);

namespace game
{
    extern int following, followdir;
    void nextfollow(int dir);
    void stopfollowing();
    const char *colorname(fpsent *d, const char *name = nullptr, const char *prefix = "");

    void c2sinfo(bool force);
    // One chat line of the own player.
    void toserver(char *text);
    // Where the command line and the scripts send a chat line: toserver,
    // unless a test listens in its place.
    extern void (*sendchat)(char *text);
    // The announcement of a local edit operation to the other players.
    void edittrigger(const selinfo &sel, int op, int arg1, int arg2, int arg3);
}

#endif
