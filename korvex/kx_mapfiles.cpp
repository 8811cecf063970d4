// The current map's asset id and the paths of the files in its folder.
#include "kx_mapfiles.h"
#include "cube.h"
#include "platform.h"

namespace world
{
    char *curr_map_id = nullptr;

    const char MAPIDEXT[] = ".tar.gz";

    bool canread(const char *path)
    {
        FILE *f = platform::openfile(path, "r");
        if(f) fclose(f);
        return f != nullptr;
    }

    bool mapfilepath(char (&buf)[MAXMAPPATH], const char *prefix, const char *name)
    {
        if(!name || !curr_map_id) return false;
        int idlen = int(strlen(curr_map_id)) - int(strlen(MAPIDEXT));
        if(idlen <= 0 || strcmp(curr_map_id + idlen, MAPIDEXT)) return false;
        int n = snprintf(buf, sizeof(buf), "%sdata%c%.*s%c%s", prefix, '\\', idlen, curr_map_id, '\\', name);
        return n >= 0 && n < int(sizeof(buf));
    }

    const char *get_curr_mapid() { return curr_map_id; }

    void leave_map() { DELETEA(curr_map_id); }

    bool loading = false;

    char *get_mapfile_path(const char *name)
    {
        char rel[MAXMAPPATH], home[MAXMAPPATH];
        if(!mapfilepath(rel, "", name)) return nullptr;
        if(canread(rel)) return newstring(rel);
        // The home directory ends with its separator already; without one
        // the path stays relative rather than starting at the root.
        if(!mapfilepath(home, homedir, name)) return nullptr;
        return newstring(home);
    }

    char *get_mapscript_filename() { return get_mapfile_path("map.lua"); }

    char *get_home_map_folder()
    {
        char folder[MAXMAPPATH];
        return mapfilepath(folder, homedir, "") ? newstring(folder) : nullptr;
    }
}
