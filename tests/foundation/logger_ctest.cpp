#include "cube.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>

// The client hands errors to its console, which writes them on to the log.
TEST(ClientLogger, ErrorsReachTheConsoleAsPlainText)
{
    int saved = logger::current_level;
    logger::current_level = logger::WARNING;
    std::string out = capturestdout([] { logger::log(logger::ERROR, "%s", "100% sure %d %s %n\n"); });
    EXPECT_NE(out.find("[[ERROR]] - 100% sure %d %s %n"), std::string::npos) << out;

    std::string quiet = capturestdout([] { logger::log(logger::WARNING, "kept %s\n", "as is"); });
    EXPECT_EQ(quiet, "[[WARNING]] - kept as is\n");

    // The console's line keeps the message's line end, and the log writes it
    // once: an error of its own is one line, indented like any other.
    logger::current_indent = 1;
    std::string lines = capturestdout([] {
        logger::log(logger::ERROR, "once\n");
        logger::log(logger::ERROR, "none");
        logger::log(logger::ERROR, "kept\r\n");
    });
    logger::current_indent = 0;
    EXPECT_EQ(lines, "    [[ERROR]] - once\n    [[ERROR]] - none\n    [[ERROR]] - kept\r\n");

    std::string cut = capturestdout([] { logger::log(logger::ERROR, "%s", std::string(5000, 'e').c_str()); });
    EXPECT_NE(cut.find("[[ERROR]] - e"), std::string::npos);
    EXPECT_EQ(cut.find(std::string(4096, 'e')), std::string::npos);
    logger::current_level = saved;
}
