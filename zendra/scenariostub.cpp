// Stand-ins for scenario and map management until it exists: no map is
// started, no map script runs and no entity is counted.
#include "scenarioseam.h"

namespace world
{
    bool loading = false;

    bool set_map(const char *id) { return false; }
    void run_mapscript() {}
    void set_num_expected_entities(int n) {}
    void trigger_received_entity() {}
}
