// The current map: its asset id, the files in its folder and the export of
// its logic entities.
#ifndef KORVEX_KX_WORLD_H
#define KORVEX_KX_WORLD_H

namespace world
{
    // The asset id of the current map, of the form base/NAME.tar.gz (a heap
    // text owned here), or null before the first map.
    extern char *curr_map_id;
    const char *get_curr_mapid();

    // The path of a file of the current map's folder, data\base\NAME\name:
    // as it stands when a file there can be opened for reading, else under
    // the home directory. A new text the caller frees with delete[]; null
    // without a current map, with an id that is not of the form above, or
    // when the path would be longer than 511 characters.
    char *get_mapfile_path(const char *name);
    // The same for the map's script, map.lua.
    char *get_mapscript_filename();

    // Writes the text that the script entity store's save_entities returns
    // to the file name (a plain file name) in the current map's folder under
    // the home directory, after copying a file already there to
    // "<path>-<seconds since 1970>.bak". Without a text nothing is written
    // and the file stays as it was. False, with the reason logged, when the
    // file was not written.
    bool export_ents(const char *name);
}

#endif
