// The current map's scenario, its map script and the export of its logic
// entities; its asset id and file paths are kx_mapfiles.h's.
#ifndef KORVEX_KX_WORLD_H
#define KORVEX_KX_WORLD_H

#include "kx_mapfiles.h"
#include "gamehooks.h"

namespace world
{
    // The scenario: a map asset loaded under a fresh random code.
    // set_map starts one on the map with that id; an id that is not
    // base/NAME.tar.gz with NAME of letters, digits, '_' and '-' is refused
    // (it names files and the script to run). False when the map did not
    // load; the new code and id stay either way, except on the server when
    // the map file does not open or its header is bad: then nothing changes
    // and the clients are told nothing (a failed restart keeps the map).
    char *generate_scenario_code();
    bool set_map(const char *id);
    bool restart_map();
    const char *get_scenario_code();
#ifdef SERVER
    // Tells client cn (every client for -1) the current map and scenario;
    // nothing before the first scenario.
    void send_curr_map(int cn);
#endif

    // The logic entities the server announced for this map, and the count
    // of those received so far, shown on the loading screen.
    void set_num_expected_entities(int n);
    void trigger_received_entity();

    // Writes the text that the script entity store's save_entities returns
    // to the file name (a plain file name) in the current map's folder under
    // the home directory, after copying a file already there to
    // "<path>-<seconds since 1970>.bak" (a further "-N" when that name is
    // taken). The text goes to a temporary file first, which then replaces
    // the file, so the file is either the old one or the whole new one.
    // Without a text nothing is written and the file stays as it was.
    // False, with the reason logged, when the file was not written.
    bool export_ents(const char *name);
#ifdef CLIENT
    // Saves the world as the map file of mapname and its entities as
    // entities.json beside it (export_ents), both or neither: when either
    // cannot be written, both files stay as they were. False, reported,
    // when nothing was saved.
    bool save_map(const char *mapname);
#endif
}

#endif
