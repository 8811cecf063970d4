// A float set to NaN or an infinity was written to config.lua as "-nan" or
// "inf", which does not parse: at the next start the configuration stopped
// there and every setting after it was lost. Floats refuse non-finite
// values when set, and the writer never emits a line that fails to parse.
#include "hardening.h"

FVARP(hard_f, -1e30f, 0.5f, 1e30f);
VARP(hard_z_after, 0, 1, 100);

namespace
{
    const char *const NONFINITE[] = { "0/0", "-(0/0)", "1/0", "-1/0", "1e300", "-1e300" };

    struct nonfinite : hardening
    {
        void TearDown() override
        {
            hard_f = 0.5f;
            hard_z_after = 1;
            hardening::TearDown();
        }
    };

    TEST_F(nonfinite, enginefloatsrefusenonfinitevalues)
    {
        for(const char *value : NONFINITE)
        {
            SCOPED_TRACE(value);
            hard_f = 0.25f;
            printed.clear();
            eval(std::string("CAPI.setvar('hard_f', ") + value + ")");
            EXPECT_FLOAT_EQ(hard_f, 0.25f);
            EXPECT_NE(printed.find("only accepts finite numbers"), std::string::npos) << printed;
            eval(std::string("hard_f = ") + value);
            EXPECT_FLOAT_EQ(hard_f, 0.25f);
        }
    }

    TEST_F(nonfinite, scriptfloatsrefusenonfinitevalues)
    {
        eval("CAPI.newvar('hard_script_f', 1, 2.5)");
        for(const char *value : NONFINITE)
        {
            SCOPED_TRACE(value);
            eval(std::string("CAPI.setvar('hard_script_f', ") + value + ")");
            EXPECT_EQ(eval("return CAPI.getvar('hard_script_f')"), "2.5");
            eval(std::string("CAPI.newvar('hard_new_f', 1, ") + value + ")");
            EXPECT_EQ(eval("return CAPI.varexists('hard_new_f')"), "false");
        }
    }

    TEST_F(nonfinite, everysavedlinereadsbackandsettingsafteritsurvive)
    {
        // Every kind of value, with a NaN that native code stored directly
        // (no setter can refuse that one) sorted before the last setting.
        eval("CAPI.newvar('hard_alias_i', 0, -2^31) CAPI.newvar('hard_alias_f', 1, -0.75)"
             "CAPI.newvar('hard_alias_s', 2, 'a \"quoted\" \\\\ line\\n%s')");
        eval("CAPI.setvar('hard_f', 0/0) CAPI.setvar('hard_alias_f', 1/0)");
        hard_f = NAN;
        hard_z_after = 42;
        tools::writecfg("saved.lua");
        std::string text = testsupport::readfile(homefile("saved.lua"));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;

        hard_f = 0.5f;
        hard_z_after = 1;
        lua::engine.destroy();
        capturestdout([] { lua::engine.create(); });
        // The whole text compiles as one chunk, and running it restores all.
        int top = lua::engine.gettop();
        EXPECT_TRUE(lua::engine.load(text.c_str(), false)) << lua::engine.geterror_last();
        lua::engine.popto(top);
        printed.clear();
        EXPECT_TRUE(tools::execcfg("saved.lua"));
        EXPECT_EQ(printed.find("rror"), std::string::npos) << printed;
        EXPECT_EQ(hard_z_after, 42);
        EXPECT_EQ(eval("return CAPI.getvar('hard_alias_i')"), "-2147483648");
        EXPECT_EQ(eval("return CAPI.getvar('hard_alias_f')"), "-0.75");
        EXPECT_EQ(eval("return CAPI.getvar('hard_alias_s')"), "a \"quoted\" \\ line\n%s");
    }
}
