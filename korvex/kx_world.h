// The current map: its asset id and the files in its folder.
#ifndef KORVEX_KX_WORLD_H
#define KORVEX_KX_WORLD_H

namespace world
{
    // The asset id of the current map, of the form base/NAME.tar.gz (a heap
    // text owned here), or null before the first map.
    extern char *curr_map_id;

    // The path of a file of the current map's folder, data\base\NAME\name:
    // as it stands when a file there can be opened for reading, else under
    // the home directory. A new text the caller frees with delete[]; null
    // without a current map, with an id that is not of the form above, or
    // when the path would be longer than 511 characters.
    char *get_mapfile_path(const char *name);
}

#endif
