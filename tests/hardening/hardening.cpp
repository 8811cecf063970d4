/*
 * Gives each test a new script engine and its own home directory, then restores the earlier home
 * path and log level.
 */
#include "hardening.h"

void hardening::SetUp()
{
    copystring(savedhome, homedir);
    ASSERT_NE(sethomedir(home.path.c_str()), nullptr);
    logger::current_level = logger::WARNING;
    lua::engine.destroy();
    capturestdout([] { lua::engine.create(); });
    ASSERT_TRUE(lua::engine.hashandle());
}

void hardening::TearDown()
{
    lua::engine.pop(0);
    logger::current_level = savedlevel;
    copystring(homedir, savedhome);
}
