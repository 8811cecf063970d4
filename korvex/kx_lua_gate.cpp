#include "cube.h"
#include "kx_lua_gate.h"
#include "kx_lua.h"

namespace lua
{
    static int mapscriptdepth = 0;

    // Files written (configuration, images, exports, maps), archives
    // mounted, sessions and maps changed, the program ended.
    static const char *const MAPDENIED[] =
    {
        "writecfg", "textsave", "screenshot", "movie", "writeobj", "gendds", "flipnormalmapy", "mergenormalmaps",
        "do_upload", "savemap", "savecurrentmap", "export_entities",
        "addzip", "removezip",
        "connect", "lanconnect", "disconnect", "localconnect", "localdisconnect", "map", "newmap", "restart_map",
        "quit", "force_quit",
    };

    mapscriptscope::mapscriptscope() { mapscriptdepth++; }
    mapscriptscope::~mapscriptscope() { mapscriptdepth--; }

    bool inmapscript() { return mapscriptdepth > 0; }

    bool runmapscript(const char *path)
    {
        mapscriptscope gate;
        return engine.execf_discard(path, true);
    }

    bool deniedtomaps(const char *name)
    {
        if(!name) return false;
        for(const char *denied : MAPDENIED) if(!strcmp(name, denied)) return true;
        return false;
    }
}
