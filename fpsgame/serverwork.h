// The processor time of the server's thread that one remote client's
// messages may take: earned at one part in WORKSHARE of the time that
// passes, up to WORKBURST microseconds. A message is parsed while any is
// left and then takes all it cost, so that an honest player's occasional
// costly message (a slow hook of the map, a login on a large map) passes at
// once and only what it sends next waits, while no client's messages take
// more than that share of the server however much each of them costs.
#ifndef KORVEX_SERVERWORK_H
#define KORVEX_SERVERWORK_H

#include "cube.h"

enum { WORKSHARE = 16, WORKBURST = 50000 };

struct workallowance
{
    int64_t credit = WORKBURST;  // microseconds
    int stamp = 0;               // when it was last earned (totalmillis)

    // Whether any is left at the time now, earned since last asked.
    bool left(int now);
    void spend(int64_t micros) { credit -= micros; }
};

#endif
