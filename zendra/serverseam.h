// What the server program has its own forms of: the client-only services
// that shared code calls (the loading screen, textures, map sounds), the
// set-up and dismantling of characters and extents, an entity's sound, the
// handlers of the messages clients send, and the sends to clients with
// their recipient filters. The client's forms are declared with their own
// subsystems, which this gathers. Delivered by the server program; until it
// has them, serverstub.cpp and messages_toclients.cpp.
#ifndef KORVEX_SERVERSEAM_H
#define KORVEX_SERVERSEAM_H

#include "cube.h"
#include "screendraw.h"
#include "texture.h"
#include "sound.h"
#include "logic_system.h"
#include "messages.h"

#endif
