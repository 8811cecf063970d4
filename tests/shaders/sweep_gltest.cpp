// Every function of the texture and shader families called with hostile
// arguments from a script: each call either runs or raises a script error,
// and the program goes on with its tables intact.
#include "shaderenv.h"
#include "scriptrun.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"

using namespace shaderenv;

namespace
{
    const char *const FUNCTIONS[] = {
        "texturereset", "texture", "materialreset", "compactvslots", "fixinsidefaces", "autograss", "texscroll",
        "texoffset", "texrotate", "texscale", "texlayer", "texalpha", "texcolor", "texffenv", "reloadtex", "gendds",
        "flipnormalmapy", "mergenormalmaps", "filltexlist", "getnumslots",
        "shader", "variantshader", "setshader", "altshader", "fastshader", "defershader", "forceshader",
        "isshaderdefined", "isshadernative", "setvertexparam", "setpixelparam", "setuniformparam", "setshaderparam",
        "defvertexparam", "defpixelparam", "defuniformparam", "addpostfx", "setpostfx", "clearpostfx"
    };

    const char *const HOSTILE[] = {
        "nil", "{}", "1e300", "-1e300", "2^31", "-2^31", "0/0", "1/0", "-1/0", "big", "'%s%n%x%p'", "-1", "0",
        "'test/blue.png'", "'<mad:1,1>../../x'", "'stdworld'"
    };
}

TEST(Sweep, EveryFunctionSurvivesHostileArguments)
{
    sethomedir(home().c_str());
    solidimage("blue.png", 8, 8, 0, 0, 255);
    scriptrun::eval("big = string.rep('x', 100000)");
    // A slot to act on, so that the property commands do their work.
    scriptrun::eval("CAPI.texture('0', 'test/blue.png')");
    int calls = 0;
    std::string log = capturestdout([&] {
        for(const char *fn : FUNCTIONS)
            for(const char *arg : HOSTILE)
            {
                std::string a(arg);
                const std::string variants[] = {
                    a, a + ", " + a, "'0', " + a + ", " + a, a + ", " + a + ", " + a + ", " + a,
                    a + ", 1, 2, 3, 4, 5, 6, 7", "0, " + a + ", 1, " + a + ", " + a + ", " + a + ", " + a + ", " + a
                };
                for(const std::string &args : variants)
                {
                    std::string r = scriptrun::eval("local ok = pcall(CAPI." + std::string(fn) + ", " + args + ") return 'done'");
                    EXPECT_EQ(r, "done") << fn << "(" << args << ")";
                    calls++;
                }
            }
    });
    EXPECT_EQ(calls, int(sizeof(FUNCTIONS) / sizeof(FUNCTIONS[0]) * sizeof(HOSTILE) / sizeof(HOSTILE[0]) * 6));
    // The tables still answer and the standard shaders are still usable.
    EXPECT_TRUE(lookupshaderbyname("stdworld"));
    EXPECT_TRUE(lookupshaderbyname("default"));
    loopv(slots) EXPECT_EQ(slots[i]->index, i);
    loopv(vslots) EXPECT_TRUE(vslots[i]);
    lookupvslot(0, true);
    clearpostfx();
    resetslotshader();
    texturereset(0);
    clearslots();
}
