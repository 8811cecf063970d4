// A map save killed at any system call: the map file is the previous map or
// the new one, whole, never missing (a save used to move the map away to its
// backup and then move the new file in, so a kill between the two left no
// map and the next start loaded the data tree's). What killed saves leave
// behind goes at the next save, and only the newest backups stay.
#include "backups.h"
#include "hardening.h"
#include "syscallkill.h"
#include "world.h"
#include "worldio.h"

#include <set>

namespace
{
    struct killedsave : hardening
    {
        int savedbak = 0, savedthreads = 0;

        void SetUp() override
        {
            hardening::SetUp();
            savedbak = var::get("savebak")->curv.i;
            savedthreads = var::get("savethreads")->curv.i;
            var::get("savebak")->set(2, false, false);
            // One thread: the kills fall on the saving thread's calls.
            var::get("savethreads")->set(1, false, false);
        }
        void TearDown() override
        {
            var::get("savebak")->set(savedbak, false, false);
            var::get("savethreads")->set(savedthreads, false, false);
            capturestdout([] { emptymap(10, true, nullptr, false); });
            hardening::TearDown();
        }

        std::string folder() { return homefile("data/base/"); }

        // The files of the map's folder whose names end so.
        std::vector<std::string> ending(const std::string &suffix)
        {
            std::vector<std::string> names;
            testsupport::runresult ls = testsupport::shell("ls -1 '" + folder() + "'");
            size_t at = 0;
            for(size_t nl; (nl = ls.output.find('\n', at)) != std::string::npos; at = nl + 1)
            {
                std::string name = ls.output.substr(at, nl - at);
                if(name.size() >= suffix.size() && !name.compare(name.size() - suffix.size(), suffix.size(), suffix))
                    names.push_back(name);
            }
            return names;
        }
    };

    TEST_F(killedsave, amapsavekilledatanysystemcallleavesawholemap)
    {
        std::string map = homefile("data/base/killed.ogz");
        capturestdout([] { emptymap(10, true, nullptr, false); });
        ASSERT_TRUE(capturestdout([] { save_world("base/killed"); }).find("wrote map file") != std::string::npos);
        std::string before = testsupport::readfile(map);
        // The new world differs from the saved one by a cube.
        emptyfaces(lookupcube(0, 0, 448, 64));
        capturestdout([] { save_world("base/killed"); });
        std::string after = testsupport::readfile(map);
        ASSERT_NE(after, before);

        int attempt = 0;
        std::set<long> calls;
        int made = syscallkill::eachcall(
            [&] {
                // Each attempt starts from the previous map, with a backup name of its own.
                totalmillis = 1000 + attempt;
                save_world("base/killed");
            },
            [&](long call) {
                calls.insert(call);
                std::string now = testsupport::readfile(map);
                EXPECT_TRUE(now == before || now == after) << "killed at call " << attempt + 1 << " (system call "
                                                           << call << "): the map is " << now.size() << " bytes";
                // The next attempt starts from the previous map and no
                // backups, but with whatever temporary file this one left.
                testsupport::shell("cd '" + folder() + "' && rm -f killed.ogz *.BAK");
                testsupport::writefile(map, before);
                attempt++;
            });
        ASSERT_GT(made, 0) << "the save could not be traced";
        EXPECT_TRUE(calls.count(SYS_rename) || calls.count(SYS_renameat) || calls.count(SYS_renameat2))
            << "a kill fell on the rename that puts the new map in place";
        EXPECT_TRUE(calls.count(SYS_link) || calls.count(SYS_linkat)) << "and on the link that keeps the backup";

        // The save that got through cleared what the killed one before it
        // left; saving on keeps only the newest backups.
        EXPECT_TRUE(ending(".tmp").empty()) << ending(".tmp").front();
        for(int i = 0; i < KEEPBACKUPS + 3; i++)
        {
            totalmillis = 5000 + i;
            EXPECT_TRUE(capturestdout([] { save_world("base/killed"); }).find("wrote map file") != std::string::npos);
        }
        std::vector<std::string> backups = ending(".BAK");
        EXPECT_EQ(backups.size(), size_t(KEEPBACKUPS));
        for(const std::string &b : backups) EXPECT_GE(b, "killed_5003.BAK") << "the newest stay";
        EXPECT_EQ(testsupport::readfile(map), after);
    }
}
