// The programs' own registrations: no engine variable or script function of
// the engine's code registers a name that another has taken, and a refused
// one is reported with both places.
#include "cube.h"
#include "registrations.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
    bool fromhere(const registrations::refusal &r) { return !strcmp(r.file, __FILE__); }

    std::string describe(const registrations::refusal &r)
    {
        std::ostringstream s;
        s << r.kind << " " << r.name << ": " << r.file << ":" << r.line << ", kept from " << r.keptfile << ":" << r.keptline;
        return s.str();
    }

    // The line of a source file that holds text, counted from 1; 0 when none does.
    int lineof(const std::string &file, const std::string &text)
    {
        std::istringstream in(testsupport::readfile(file));
        std::string line;
        for(int n = 1; std::getline(in, line); n++) if(line.find(text) != std::string::npos) return n;
        return 0;
    }

    std::string sourcefile(const char *path) { return std::string(KORVEX_SOURCE_DIR) + "/" + path; }
}

TEST(Registrations, TheServerProgramsOwnAreNeverRefused)
{
    const vector<registrations::refusal> &refused = registrations::refused();
    loopv(refused) if(!fromhere(refused[i])) ADD_FAILURE() << "refused: " << describe(refused[i]);
}

TEST(Registrations, ARefusedVariableNamesBothPlacesAndKeepsTheFirst)
{
    // A second "mapscale" beside the map code's own: refused, and kept
    // aside with storage of its own.
    const int dupeline = __LINE__; int &dupe = *var::regivar("mapscale", 7, 7, 7, nullptr, nullptr, 0, __FILE__, __LINE__);

    const vector<registrations::refusal> &refused = registrations::refused();
    const registrations::refusal *mine = nullptr;
    loopv(refused) if(fromhere(refused[i])) mine = &refused[i];
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->kind, "engine variable");
    EXPECT_STREQ(mine->name, "mapscale");
    EXPECT_EQ(mine->line, dupeline);
    std::string kept = mine->keptfile;
    ASSERT_GE(kept.size(), strlen("engine/world/octa.cpp"));
    EXPECT_EQ(kept.substr(kept.size() - strlen("engine/world/octa.cpp")), "engine/world/octa.cpp");
    EXPECT_EQ(mine->keptline, lineof(sourcefile("engine/world/octa.cpp"), "\"mapscale\""));

    // The table keeps the first record; the refused one still has storage.
    var::cvar *v = var::get("mapscale");
    ASSERT_NE(v, nullptr);
    EXPECT_NE(&v->curv.i, &dupe);
    EXPECT_EQ(dupe, 7);

    std::string log = capturestdout([] { registrations::report(); });
    std::ostringstream expected;
    expected << "mapscale registered twice: refused at " << __FILE__ << ":" << dupeline << ", kept from " << mine->keptfile << ":"
             << mine->keptline;
    EXPECT_NE(log.find(expected.str()), std::string::npos) << log;
}

TEST(Registrations, ANameTakenInOneKindIsFreeInAnother)
{
    EXPECT_TRUE(registrations::note("script function", "mapscale", __FILE__, __LINE__));
}

TEST(Registrations, TheServerProgramReportsNone)
{
    testsupport::runresult server = testsupport::run({ KORVEX_SERVER_BIN }, 60, KORVEX_SOURCE_DIR);
    EXPECT_EQ(server.output.find("registered twice"), std::string::npos) << server.output;
}
