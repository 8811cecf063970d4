// Lua text run through the program's one script state, as the tests of
// every area need it: the results of a chunk as text, or its error. The
// chunk is the test's own, as a line typed on the console is the user's.
#ifndef KORVEX_TEST_SCRIPTRUN_H
#define KORVEX_TEST_SCRIPTRUN_H

#include "kx_lua.h"
#include "stdoutcapture.h"

#include <string>
#include <vector>

namespace scriptrun
{
    // Runs a chunk above whatever the stack holds; every result through
    // tostring, or the one entry "error: ..." when the chunk failed. The
    // stack is left as it was found.
    inline std::vector<std::string> results(const std::string &code)
    {
        lua::lua_Engine &e = lua::engine;
        int top = e.gettop();
        std::vector<std::string> out;
        if(!e.exec(code.c_str(), false, lua::onbehalf::user))
        {
            const char *msg = e.geterror_last();
            out.push_back(std::string("error: ") + (msg ? msg : ""));
        }
        else for(int i = top + 1, n = e.gettop(); i <= n; i++)
        {
            e.getg("tostring").push_index(i).call(1, 1);
            const char *text = e.get<const char *>(-1);
            out.push_back(text ? text : "");
            e.pop(1);
        }
        e.popto(top);
        return out;
    }

    // The first result, "" when there is none.
    inline std::string eval(const std::string &code)
    {
        std::vector<std::string> r = results(code);
        return r.empty() ? "" : r[0];
    }

    // What the chunk wrote to standard output (the log) while it ran.
    inline std::string output(const std::string &code)
    {
        return capturestdout([&] { results(code); });
    }

    // The first result, adding what the chunk logged to log.
    inline std::string eval(const std::string &code, std::string &log)
    {
        std::string result;
        log += capturestdout([&] { result = eval(code); });
        return result;
    }
}

#endif
