// A fresh script state and a home directory of its own for every test, and
// the checks the hardening tests share.
#ifndef KORVEX_TEST_HARDENING_H
#define KORVEX_TEST_HARDENING_H

#include "kx_lua.h"
#include "childprocess.h"
#include "scriptrun.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

struct hardening : ::testing::Test
{
    testsupport::tempdir home;
    string savedhome;
    int savedlevel = logger::current_level;
    std::string printed;

    void SetUp() override;
    void TearDown() override;

    // The first result of a chunk through tostring, or "error: ..."; what
    // the chunk printed is added to printed.
    std::string eval(const std::string &code) { return scriptrun::eval(code, printed); }
    std::string homefile(const std::string &name) const { return home.file(name); }
};

#endif
