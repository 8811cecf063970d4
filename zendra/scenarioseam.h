// Scenario and map management as the message handlers and the world code
// call it: whether a map is loading, starting the map an asset id names, the
// map's script, and the count of entities the server announced. Delivered
// by scenario management; until it exists, scenariostub.cpp.
#ifndef KORVEX_SCENARIOSEAM_H
#define KORVEX_SCENARIOSEAM_H

namespace world
{
    extern bool loading;
    bool set_map(const char *id);
    void run_mapscript();
    void set_num_expected_entities(int n);
    void trigger_received_entity();
}

#endif
