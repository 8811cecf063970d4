// The processor time of the server's thread that one remote client's
// messages may take: earned at one part in WORKSHARE of the time that
// passes, up to WORKBURST microseconds. A message is parsed while any is
// left and then takes what it cost, so that an honest player's occasional
// costly message (a slow hook of the map, a login on a large map) passes at
// once and only what it sends next waits, while no client's messages take
// more than that share of the server however much each of them costs. What
// is owed stops at WORKDEBT, which takes WORKWAIT milliseconds to earn
// back: one message that ran as long as the scripts may does not keep an
// honest player waiting until the server sends it away for its waiting
// messages (gameserver.h).
#ifndef KORVEX_SERVERWORK_H
#define KORVEX_SERVERWORK_H

#include "cube.h"

enum { WORKSHARE = 16, WORKBURST = 50000, WORKWAIT = 10000, WORKDEBT = WORKWAIT * 1000 / WORKSHARE };

struct workallowance
{
    int64_t credit = WORKBURST;  // microseconds
    int stamp = 0;               // when it was last earned (totalmillis)

    // Whether any is left at the time now, earned since last asked.
    bool left(int now);
    void spend(int64_t micros) { credit = max(credit - micros, -int64_t(WORKDEBT)); }
};

#endif
