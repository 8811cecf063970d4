// Bindings that code arriving with a map may not call. A map's own script
// comes with maps people download, so while it runs the dispatcher refuses
// every binding that writes files, mounts archives, changes or ends the
// session or ends the program. The list is by name: a binding added later
// is gated by adding its name here.
#ifndef KORVEX_KX_LUA_GATE_H
#define KORVEX_KX_LUA_GATE_H

namespace lua
{
    // The gate is closed from construction to destruction; scopes nest.
    struct mapscriptscope
    {
        mapscriptscope();
        ~mapscriptscope();
    };

    // Runs a map's script file (an engine path), errors reported, with the
    // gate closed; false when it could not be loaded or failed.
    bool runmapscript(const char *path);

    // Whether a map's script is running now.
    bool inmapscript();
    // Whether the binding of this name is withheld from map scripts.
    bool deniedtomaps(const char *name);
}

#endif
