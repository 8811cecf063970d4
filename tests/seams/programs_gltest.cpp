// The client program reports no refused registration when it starts.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(Registrations, TheClientProgramReportsNone)
{
    testsupport::tempdir home, scripts;
    // The script quits at once, so the output holds little beyond the start itself.
    std::string quit = scripts.file("quit.lua");
    testsupport::writefile(quit, "CAPI.quit()\n");
    testsupport::runresult client = testsupport::run({ KORVEX_CLIENT_BIN, "-q" + home.path, "-x" + quit }, 60, KORVEX_SOURCE_DIR);
    EXPECT_EQ(client.status, 0) << client.output;
    // The exit status alone would not reveal a refused registration, so the output is searched for
    // its message.
    EXPECT_EQ(client.output.find("registered twice"), std::string::npos) << client.output;
}
