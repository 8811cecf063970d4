// Calls script functions with hostile arguments through the real script
// host: every one must come back (a script error is fine) and leave the
// state usable.
#ifndef KORVEX_TEST_CAPISWEEP_H
#define KORVEX_TEST_CAPISWEEP_H

#include "scriptrun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace capisweep
{
    inline void sweep(const std::vector<std::string> &names)
    {
        std::string printed;
        scriptrun::eval("hostile = { {nil}, {{}}, {1e300}, {-1e300}, {2^31}, {-2^31}, {0/0}, {1/0}, {-1/0},\n"
                        "  {string.rep('x', 100000)}, {'%s%n%x'}, {1, 2, 3, 4, 5, 6, 7, 8},\n"
                        "  {0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0}, {1e300, -1e300, 2^31, -2^31, 1/0, -1/0, 0, 1} }",
                        printed);
        for(const std::string &name : names)
        {
            std::string code = "local f = CAPI['" + name + "']\n"
                               "if not f then return 'missing' end\n"
                               "for _, args in ipairs(hostile) do pcall(f, unpack(args, 1, 8)) end\n"
                               "return 'ok'";
            EXPECT_EQ(scriptrun::eval(code, printed), "ok") << name;
        }
        EXPECT_EQ(scriptrun::eval("return 1 + 1", printed), "2");
    }
}

#endif
