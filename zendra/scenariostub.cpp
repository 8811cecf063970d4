// Stand-ins for scenario and map management until it exists: no map is
// started and no entity is counted. Weak, so the real
// definitions replace them.
#include "world.h"

#define STANDIN __attribute__((weak))

namespace world
{
    STANDIN bool loading = false;

    STANDIN bool set_map(const char *id) { return false; }
    STANDIN void set_num_expected_entities(int n) {}
    STANDIN void trigger_received_entity() {}
}
