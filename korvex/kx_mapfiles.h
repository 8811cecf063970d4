// The current map's asset id and the paths of the files in its folder, as
// the file tools, the map files and the scenario's map management read
// them. Foundation: it needs nothing but the platform layer.
#ifndef KORVEX_KX_MAPFILES_H
#define KORVEX_KX_MAPFILES_H

namespace world
{
    // The asset id of the current map, of the form base/NAME.tar.gz (a heap
    // text owned here), or null before the first map.
    extern char *curr_map_id;
    const char *get_curr_mapid();
    // No map is current any more (a client whose connection ended): none is
    // until the next one loads.
    void leave_map();

    // The path of a file of the current map's folder, data\base\NAME\name:
    // as it stands when a file there can be opened for reading, else under
    // the home directory. A new text the caller frees with delete[]; null
    // without a current map, with an id that is not of the form above, or
    // when the path would be longer than 511 characters.
    char *get_mapfile_path(const char *name);
    // The same for the map's script, map.lua.
    char *get_mapscript_filename();
    // The current map's folder under the home directory, where saving the
    // map writes (data\base\NAME\ after the home); a new text as above.
    char *get_home_map_folder();

    // Whether a map is being loaded; the map file's reader sets it.
    extern bool loading;

    enum { MAXMAPPATH = 512 };
    // The map's folder is its asset id without this.
    extern const char MAPIDEXT[];
    // Whether a file at path opens for reading.
    bool canread(const char *path);
    // data\base\NAME\name after prefix; false without a current map of the
    // form base/NAME.tar.gz or when the path would not fit.
    bool mapfilepath(char (&buf)[MAXMAPPATH], const char *prefix, const char *name);
}

#endif
