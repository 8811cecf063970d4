// The client program as a user starts it the first time: a fresh home
// directory, a script that quits at once.
#include "testsupport.h"

#include <gtest/gtest.h>

static testsupport::runresult firststart()
{
    testsupport::tempdir home, scripts;
    std::string quit = scripts.file("quit.lua");
    testsupport::writefile(quit, "CAPI.quit()\n");
    return testsupport::run({ KORVEX_CLIENT_BIN, "-q" + home.path, "-x" + quit }, 60, KORVEX_SOURCE_DIR);
}

TEST(Registrations, TheClientProgramReportsNone)
{
    testsupport::runresult client = firststart();
    EXPECT_EQ(client.status, 0) << client.output;
    EXPECT_EQ(client.output.find("registered twice"), std::string::npos) << client.output;
}

// A fresh installation greets its user without errors: the optional user
// brush file is there to be run.
TEST(FirstStart, ShowsNoError)
{
    testsupport::runresult client = firststart();
    EXPECT_EQ(client.status, 0) << client.output;
    EXPECT_EQ(client.output.find("mybrushes.lua"), std::string::npos) << client.output;
    EXPECT_EQ(client.output.find("[[ERROR]]"), std::string::npos) << client.output;
}
