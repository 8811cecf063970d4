// A fresh script state for every test, and small helpers to run Lua text
// through it and look at what came back.
#ifndef KORVEX_TEST_SCRIPTHOST_H
#define KORVEX_TEST_SCRIPTHOST_H

#include "kx_lua.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct ScriptHost : ::testing::Test
{
    int savedlevel = logger::current_level;
    bool savedpersist = var::persistvars;
    bool savedoverride = var::overridevars;

    void SetUp() override;
    void TearDown() override;

    // Runs a chunk and returns each result through the script's tostring;
    // a failed chunk gives one entry "error: " followed by its message.
    std::vector<std::string> run(const std::string &code);
    // The first result of run(), or "" when there is none.
    std::string eval(const std::string &code);
    // What the chunk printed to standard output (the log and the console).
    std::string output(const std::string &code);
};

#endif
