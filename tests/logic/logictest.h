// A fresh script state, an empty registry and an empty outbox for every
// test, and helpers to run Lua text through the real script host.
#ifndef KORVEX_TEST_LOGICTEST_H
#define KORVEX_TEST_LOGICTEST_H

#include "kx_lua.h"
#include "logic_system.h"
#include "game.h"
#include "outbox.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct LogicTest : ::testing::Test
{
    int savedlevel = logger::current_level;

    void SetUp() override;
    void TearDown() override;

    // Runs a chunk and returns each result through the script's tostring;
    // a failed chunk gives one entry "error: " followed by its message.
    static std::vector<std::string> run(const std::string &code);
    static std::string eval(const std::string &code);
    // What running the chunk printed (the log goes to standard output).
    static std::string output(const std::string &code);
    static bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
};

// The same with every message type registered, once for the program.
struct MessageTest : LogicTest
{
    void SetUp() override;
};

namespace logictest
{
    // The bytes of one recorded send, readable as the stream it was.
    struct message
    {
        int cn, chan;
        bool reliable;
        std::vector<uchar> data;
        ucharbuf reader() { return ucharbuf(data.data(), data.size()); }
    };
    std::vector<message> sent();

    // Removes every world entity, every player record but the own one, and
    // the outbox.
    void resetworld();
}

#endif
