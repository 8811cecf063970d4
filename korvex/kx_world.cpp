// The current map and the paths of its files.
#include "cube.h"
#include "kx_world.h"
#include "platform.h"

namespace world
{
    char *curr_map_id = nullptr;

    enum { MAXMAPPATH = 512 };

    // The map's folder is its asset id without this.
    static const char MAPIDEXT[] = ".tar.gz";

    static bool canread(const char *path)
    {
        FILE *f = platform::openfile(path, "r");
        if(f) fclose(f);
        return f != nullptr;
    }

    char *get_mapfile_path(const char *name)
    {
        if(!name || !curr_map_id) return nullptr;
        int idlen = int(strlen(curr_map_id)) - int(strlen(MAPIDEXT));
        if(idlen <= 0 || strcmp(curr_map_id + idlen, MAPIDEXT)) return nullptr;
        char rel[MAXMAPPATH], home[MAXMAPPATH];
        int n = snprintf(rel, sizeof(rel), "data%c%.*s%c%s", '\\', idlen, curr_map_id, '\\', name);
        if(n < 0 || n >= int(sizeof(rel))) return nullptr;
        if(canread(rel)) return newstring(rel);
        // The home directory ends with its separator already; without one
        // the path stays relative rather than starting at the root.
        n = snprintf(home, sizeof(home), "%s%s", homedir, rel);
        if(n < 0 || n >= int(sizeof(home))) return nullptr;
        return newstring(home);
    }
}
