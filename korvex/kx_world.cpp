// The current map, the paths of its files and the export of its logic
// entities.
#include "cube.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "platform.h"
#include "replacefile.h"

#include <ctime>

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

    // data\base\NAME\name after prefix; false without a current map of the
    // form base/NAME.tar.gz or when the path would not fit.
    static bool mapfilepath(char (&buf)[MAXMAPPATH], const char *prefix, const char *name)
    {
        if(!name || !curr_map_id) return false;
        int idlen = int(strlen(curr_map_id)) - int(strlen(MAPIDEXT));
        if(idlen <= 0 || strcmp(curr_map_id + idlen, MAPIDEXT)) return false;
        int n = snprintf(buf, sizeof(buf), "%sdata%c%.*s%c%s", prefix, '\\', idlen, curr_map_id, '\\', name);
        return n >= 0 && n < int(sizeof(buf));
    }

    const char *get_curr_mapid() { return curr_map_id; }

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

    // A name that stays inside the map's folder.
    static bool plainfilename(const char *name)
    {
        return name && *name && !strpbrk(name, "/\\") && strcmp(name, ".") && strcmp(name, "..");
    }

    static bool writetext(const char *path, const char *text)
    {
        filereplacement out;
        stream *f = out.begin(path, "w");
        if(!f)
        {
            logger::log(logger::ERROR, "Cannot open file %s for writing.\n", path);
            return false;
        }
        int len = int(strlen(text));
        bool ok = out.finish(f->write(text, len) == len);
        if(!ok) logger::log(logger::ERROR, "Cannot write file %s.\n", path);
        return ok;
    }

    // Keeps the file as it was before it is overwritten, named by the time.
    static void backupfile(const char *path)
    {
        if(!canread(path)) return;
        char bak[MAXMAPPATH + 32];
        snprintf(bak, sizeof(bak), "%s-%i.bak", path, int(time(nullptr)));
        if(!tools::fcopy(path, bak)) logger::log(logger::ERROR, "Cannot back up %s as %s.\n", path, bak);
    }

    bool export_ents(const char *name)
    {
        char path[MAXMAPPATH];
        if(!plainfilename(name) || !mapfilepath(path, homedir, name))
        {
            logger::log(logger::ERROR, "Cannot export entities to %s: no file of a current map.\n", name ? name : "(none)");
            return false;
        }
        int top = lua::engine.gettop();
        bool ran = lua::engine.exec("return entity_store.save_entities()");
        const char *text = ran && lua::engine.gettop() > top && lua::engine.is<const char *>(top + 1)
                           ? lua::engine.get<const char *>(top + 1) : nullptr;
        bool ok = false;
        // Without a text the file as it stands is worth more than an empty one.
        if(!text) logger::log(logger::ERROR, "Cannot export entities to %s: the entity store gave no text.\n", path);
        else
        {
            backupfile(path);
            ok = writetext(path, text);
        }
        lua::engine.popto(top);
        return ok;
    }
}
