// The program's own player and the body the camera is at: the same body
// while the camera follows the player, another while it is detached. The
// client makes both when the world starts; the server program has no player
// of its own and keeps both null.
#ifndef KORVEX_LOCALPLAYER_H
#define KORVEX_LOCALPLAYER_H

struct dynent;

extern dynent *player, *camera1;

#endif
