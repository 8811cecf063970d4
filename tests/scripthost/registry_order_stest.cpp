// The families of CAPI register in one fixed order, whatever order the
// linker runs static initialisers in; scripts and saved positions rely on it.
#include "kx_lua.h"

#include <gtest/gtest.h>
#include <cstring>

namespace
{
    int position(const char *name)
    {
        loopv(lua::CAPI) if(lua::CAPI[i].n && !strcmp(lua::CAPI[i].n, name)) return i;
        return -1;
    }
}

TEST(CapiRegistry, FamiliesRegisterInTheirFixedOrder)
{
    // The first function of each family that exists, in family order.
    const char *firsts[] = { "log", "unregister_entity", "getmat", "playsoundname", "reloadtex", "adddecal", "font",
                             "personal_servmsg", "mouse1click", "connect" };
    int last = -1;
    for(const char *name : firsts)
    {
        int at = position(name);
        ASSERT_GE(at, 0) << name;
        EXPECT_GT(at, last) << name << " registers out of its family's order";
        last = at;
    }
    EXPECT_EQ(position("log"), 0);
}
