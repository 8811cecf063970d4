// What the server script API tests share: a map of the test's own whose
// script the test writes, run by a real server process, and the lines the
// script logged.
#ifndef KORVEX_TEST_SERVERAPI_H
#define KORVEX_TEST_SERVERAPI_H

#include "serverprocess.h"
#include "scriptrun.h"
#include "kx_lua.h"
#include "hardening.h"

#include <string>
#include <vector>

namespace serverapi
{
    // Saves an empty world NAME in home with script as its map.lua, runs a
    // server on it (with the extra options) until the map has loaded, stops
    // it and returns all it printed; "" when it did not load.
    std::string runmapscript(const std::string &home, const std::string &name, const std::string &script,
                             const std::vector<std::string> &options = {});

    // The text after "tag " on each line of output that holds it, in order.
    std::vector<std::string> tagged(const std::string &output, const std::string &tag);

    // The client's script families in registration order, with their
    // sizes and the members that only log their call on the server.
    struct family
    {
        const char *name;
        int members;
        std::vector<std::string> stubs;
    };
    const std::vector<family> &families();
    // Every stub of the families, in registration order.
    std::vector<std::string> stubs();

    // The client's user-interface family, which the server leaves out.
    extern const std::vector<std::string> UIFAMILY;
}

// The server build's own script state, made afresh for each test in a home
// directory of the test's own.
struct serverscript : hardening {};

// The same, with every send kept in the outbox for three clients
// instead of leaving the process.
struct recordedsends : serverscript
{
    void SetUp() override;
    void TearDown() override;
};

#endif
