// Scenario and map management as the message handlers and the world code
// call it: whether a map is loading, starting the map an asset id names, the
// map's script, and the count of entities the server announced. Delivered
// by scenario management (korvex/kx_world.cpp).
#ifndef KORVEX_SCENARIOSEAM_H
#define KORVEX_SCENARIOSEAM_H

#include "kx_world.h"

#endif
