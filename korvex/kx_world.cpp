// The current map's scenario, its map script and the export of its logic
// entities.
#include "kx_world.h"
#include "kx_mapfiles.h"
#include "backups.h"
#include "cube.h"
#include "kx_lua.h"
#include "kx_lua_gate.h"
#include "mapfile.h"
#include "messages.h"
#include "platform.h"
#include "replacefile.h"
#include "worldio.h"
#include "wuuid.h"
#ifdef SERVER
#include "server.h"
#include "gameserver.h"
#endif

#include <ctime>
#include <string>

namespace world
{
    // ------------------------------------------------------------------------
    // Scenarios

    static char *scenario_code = nullptr;
    static int num_expected_entities = 0, num_received_entities = 0;

    char *generate_scenario_code()
    {
        uuid_t u;
        uuid_generate(u);
        char text[UUID_TEXTSIZE];
        uuid_unparse(u, text);
        return newstring(text);
    }

    const char *get_scenario_code() { return scenario_code; }

    // A code that differs from the one before, so that messages of the old
    // scenario can be told apart.
    static void newscenario()
    {
        char *code = generate_scenario_code();
        while(scenario_code && !strcmp(code, scenario_code))
        {
            delete[] code;
            code = generate_scenario_code();
        }
        delete[] scenario_code;
        scenario_code = code;
    }

    // The map name of an asset id: base/NAME.tar.gz gives base/NAME/map.
    static void mapname(char (&name)[MAXMAPPATH], const char *id)
    {
        snprintf(name, sizeof(name), "%.*s/map", int(strlen(id)) - int(strlen(MAPIDEXT)), id);
    }

    static bool refuseid(const char *id)
    {
        if(validmapid(id)) return false;
        logger::log(logger::ERROR, "Refusing map asset id \"%s\": not of the form base/NAME.tar.gz\n", id ? id : "(none)");
        return true;
    }

    static void keepid(const char *id)
    {
        if(id == curr_map_id) return;
        delete[] curr_map_id;
        curr_map_id = newstring(id);
    }

#ifdef CLIENT
    bool set_map(const char *id)
    {
        newscenario();
        if(refuseid(id)) return false;
        keepid(id);
        char name[MAXMAPPATH];
        mapname(name, id);
        if(!load_world(name))
        {
            logger::log(logger::ERROR, "Failed to load world!\n");
            return false;
        }
        MessageSystem::send_RequestPrivateEditMode();
        return true;
    }
#else
    // Whether the map file opens and its header holds: the loader reads
    // nothing else before it empties the running world.
    static bool mapheaderreads(const char *name)
    {
        string pakname, file, cfg;
        getmapfilenames(name, nullptr, pakname, file, cfg);
        defformatstring(ogz)("data/%s.ogz", file);
        path(ogz);
        octaheader hdr;
        compatheader chdr;
        stream *f = openmapfile(ogz, hdr, chdr);
        delete f;
        return f != nullptr;
    }

    // A new scenario on the map: the clients drop the old one first, and
    // learn the new one once the world and the players' entities exist. A
    // map whose file does not open or whose header is bad changes nothing,
    // so a restart that fails so keeps the running map, its scenario and
    // its entities, and the clients hear nothing of it.
    bool set_map(const char *id)
    {
        if(refuseid(id)) return false;
        char name[MAXMAPPATH];
        mapname(name, id);
        if(!mapheaderreads(name))
        {
            logger::log(logger::ERROR, "Failed to load world!\n");
            return false;
        }
        newscenario();
        MessageSystem::send_PrepareForNewScenario(-1, scenario_code);
        force_network_flush();
        keepid(id);
        if(!load_world(name))
        {
            // The loader emptied the world it could not read; nothing is
            // loading any more.
            loading = false;
            logger::log(logger::ERROR, "Failed to load world!\n");
            return false;
        }
        server::createluaEntity(-1, "", nullptr);
        send_curr_map(-1);
        return true;
    }

    void send_curr_map(int cn)
    {
        if(scenario_code && curr_map_id) MessageSystem::send_NotifyAboutCurrentScenario(cn, curr_map_id, scenario_code);
    }
#endif

    bool restart_map()
    {
        if(!curr_map_id) return false;
        char *id = newstring(curr_map_id);
        bool ok = set_map(id);
        delete[] id;
        return ok;
    }

    void set_num_expected_entities(int n)
    {
        num_expected_entities = n;
        num_received_entities = 0;
    }

    void trigger_received_entity()
    {
        num_received_entities++;
        if(num_expected_entities <= 0) return;
        float fraction = clamp(float(num_received_entities) / num_expected_entities, 0.0f, 1.0f);
        char text[32];
        snprintf(text, sizeof(text), "received entity %i ...", num_received_entities);
        if(loading) renderprogress(fraction, text);
    }

    void run_mapscript()
    {
        // The script arrives with the map, so it runs without the bindings
        // that write files or end the session.
        char *path = get_mapscript_filename();
        if(path) lua::runmapscript(path, curr_map_id);
        delete[] path;
    }

    // A name that stays inside the map's folder.
    static bool plainfilename(const char *name)
    {
        return name && *name && !strpbrk(name, "/\\") && strcmp(name, ".") && strcmp(name, "..");
    }

    // Keeps the file as it was before it is overwritten, named by the time;
    // two exports within one second get two backups.
    static void backupfile(const char *path)
    {
        if(!canread(path)) return;
        char bak[MAXMAPPATH + 48];
        int seconds = int(time(nullptr));
        snprintf(bak, sizeof(bak), "%s-%i.bak", path, seconds);
        for(int n = 1; platform::exists(bak) && n < 1000; n++) snprintf(bak, sizeof(bak), "%s-%i-%i.bak", path, seconds, n);
        if(tools::fcopy(path, bak))
        {
            // Every export adds one; only the newest few stay.
            defformatstring(prefix)("%s-", filepart(path));
            prunebackups(path, prefix, ".bak");
            return;
        }
        // A backup cut short by a full disk or a write error keeps nothing.
        tools::fdel(bak);
        logger::log(logger::ERROR, "Cannot back up %s as %s.\n", path, bak);
    }

    // The path of the file name in the current map's folder under the home
    // directory, whose folders are made; false, logged, when there is none.
    static bool entitiespath(char (&path)[MAXMAPPATH], const char *name)
    {
        char rel[MAXMAPPATH];
        if(plainfilename(name) && mapfilepath(rel, "", name) && mapfilepath(path, homedir, name))
        {
            findfile(::path(rel), "wb");
            return true;
        }
        logger::log(logger::ERROR, "Cannot export entities to %s: no file of a current map.\n", name ? name : "(none)");
        return false;
    }

    // The text the script entity store gives of the map's entities; false,
    // logged, when it gives none (a script error, or a call out of budget).
    static bool entitiestext(std::string &text, const char *path)
    {
        int top = lua::engine.gettop();
        bool ran = lua::engine.exec("return entity_store.save_entities()", true, lua::onbehalf::map);
        bool got = ran && lua::engine.gettop() > top && lua::engine.is<const char *>(top + 1);
        if(got) text = lua::engine.get<const char *>(top + 1);
        lua::engine.popto(top);
        if(!got) logger::log(logger::ERROR, "Cannot export entities to %s: the entity store gave no text.\n", path);
        return got;
    }

    // The text, whole, in a temporary file beside the path that waits to
    // take its place.
    static bool stagetext(filereplacement &out, const char *path, const std::string &text)
    {
        stream *f = out.begin(path, "w");
        if(!f)
        {
            logger::log(logger::ERROR, "Cannot open file %s for writing.\n", path);
            return false;
        }
        int len = int(text.size());
        bool ok = out.close(f->write(text.data(), len) == len);
        if(!ok) logger::log(logger::ERROR, "Cannot write file %s.\n", path);
        return ok;
    }

    // The staged file takes the place of the one there, which is kept as a
    // backup first.
    static bool replacewith(filereplacement &out, const char *path)
    {
        backupfile(path);
        if(out.finish()) return true;
        logger::log(logger::ERROR, "Cannot write file %s.\n", path);
        return false;
    }

    bool export_ents(const char *name)
    {
        char path[MAXMAPPATH];
        std::string text;
        filereplacement out;
        // Without a text the file as it stands is worth more than an empty one.
        return entitiespath(path, name) && entitiestext(text, path) && stagetext(out, path, text) && replacewith(out, path);
    }

#ifdef CLIENT
    // Whatever can fail (the entity store's text, a full disk, a write
    // error) fails before either file is replaced: the entities wait
    // written beside their file while the map is written and takes its
    // place, and only then take theirs.
    bool save_map(const char *mapname)
    {
        char path[MAXMAPPATH];
        std::string text;
        filereplacement out;
        if(!entitiespath(path, "entities.json") || !entitiestext(text, path) || !stagetext(out, path, text))
        {
            conoutf(CON_ERROR, "The map was not saved: its entities could not be written, so neither file was.");
            return false;
        }
        if(!save_world(mapname, false)) return false;
        if(replacewith(out, path)) return true;
        conoutf(CON_ERROR, "The map file was saved, but its entities could not take the place of %s.", path);
        return false;
    }
#endif
}
