// Undo in a world two players share, through the real programs: the player
// in the test's process edits and undoes on a server program of its own,
// and a client program under the test's X server plays the other player.
// The map's script runs in all three programs and tells the heights of a
// patch of floor whenever they change, so the test knows when every world
// has an edit. After a cell is deleted out of a pushed cube and the delete
// is undone, every world holds the cubes it held before the delete, cell
// for cell (the client program's as its F5 saves it); a later push of the
// cube's face then gives every world the shape it gives that cube, not
// that of a cube left split (which a push makes solid first).
#include "editortest.h"
#include "road.h"

#include <csignal>

namespace
{
    using namespace editortest;

    // Rays straight down onto the 64 cube of floor at (0, 0, 448), through
    // the middle of each of its 8 cells across; the heights they meet.
    const char *const MAPSCRIPT =
        "function survey()\n"
        "    local heights = {}\n"
        "    for x = 4, 60, 8 do\n"
        "        for y = 4, 60, 8 do\n"
        "            local d = CAPI.raypos(x + 0.5, y + 0.5, 600, 0, 0, -1, 300)\n"
        "            heights[#heights + 1] = math.floor(600 - d + 0.5)\n"
        "        end\n"
        "    end\n"
        "    return table.concat(heights, ' ')\n"
        "end\n"
        "local start_frame, seen, frames = entity_store.start_frame, nil, 0\n"
        "function entity_store.start_frame(...)\n"
        "    frames = frames + 1\n"
        "    if frames % 5 == 0 then\n"
        "        local now = survey()\n"
        "        if now ~= seen then seen = now CAPI.log(CAPI.WARNING, 'survey: ' .. now) end\n"
        "    end\n"
        "    return start_frame(...)\n"
        "end\n";

    // The heights a program told last, empty before it told any.
    std::string lastsurvey(const std::string &output)
    {
        const std::string tag = "survey: ";
        size_t at = output.rfind(tag);
        if(at == std::string::npos) return "";
        at += tag.size();
        return output.substr(at, output.find_first_of("\r\n", at) - at);
    }

    int occurrences(const std::string &text, const std::string &part)
    {
        int n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
        return n;
    }

    // The survey of a floor whose top is at z everywhere.
    std::string heights(int z)
    {
        std::string all;
        for(int i = 0; i < 64; i++) all += (i ? " " : "") + std::to_string(z);
        return all;
    }

    // The world of a saved map file, as text.
    std::string describemap(const std::string &path)
    {
        octaheader hdr;
        compatheader chdr;
        stream *f = openmapfile(path.c_str(), hdr, chdr);
        if(!f) return "no map in " + path;
        bool read = readmapbody(f, path.c_str(), "base/edit", hdr, chdr, false);
        delete f;
        return read ? describeworld() : "an unreadable map in " + path;
    }

    struct SharedUndo : ::testing::Test
    {
        playerlogin::session user;
        testsupport::tempdir otherhome;
        std::unique_ptr<testsupport::running> other;
        std::string printed;
        int saves = 0;

        void SetUp() override
        {
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            user.mapscript = MAPSCRIPT;
            ASSERT_TRUE(user.login());
            makevslots(8);
            ASSERT_TRUE(user.edittoggle());
            // The other player's client reads the map from a home of its own.
            testsupport::shell("mkdir -p '" + otherhome.file("data/base") + "' && cp -r '" + user.home.file("data/base/edit") +
                               "' '" + otherhome.file("data/base/") + "'");
            std::string script = otherhome.file("join.lua");
            testsupport::writefile(script, "CAPI.connect('127.0.0.1', " + std::to_string(user.port) + ")\n");
            other.reset(new testsupport::running({ KORVEX_CLIENT_BIN, "-q" + otherhome.path, "-x" + script }, KORVEX_SOURCE_DIR));
            ASSERT_TRUE(user.frameuntil([&] {
                other->pump();
                return !lastsurvey(other->output).empty();
            }, 120000)) << other->output;
        }

        void TearDown() override
        {
            if(other)
            {
                EXPECT_EQ(other->stop(SIGTERM), 0) << other->output;
            }
            user.logout();
            pruneundos(0);
            emptymap(10, true, nullptr, false);
            vslots.deletecontents();
            lua::engine.pop(0);
        }

        std::string survey() { return scriptrun::eval("return survey()", printed); }

        // Runs frames until the server and the other player tell heights,
        // the same as this world's; those heights, or what each told.
        std::string agreed()
        {
            std::string here = survey();
            bool same = user.frameuntil([&] {
                other->pump();
                return lastsurvey(other->output) == here && lastsurvey(user.server->output) == here;
            }, 30000);
            if(same) return here;
            return "here [" + here + "], the other player [" + lastsurvey(other->output) + "], the server [" +
                   lastsurvey(user.server->output) + "]";
        }

        // The other player's F5, and the map it saved, kept as name.
        std::string savedbytheother(const char *name)
        {
            if(!road::xdotool("key F5")) return "no F5";
            saves++;
            if(!user.frameuntil([&] {
                   other->pump();
                   return occurrences(other->output, "the map is saved in this client's home only") >= saves;
               }))
                return "not saved: " + other->output;
            std::string kept = otherhome.file(name);
            testsupport::shell("cp '" + otherhome.file("data/base/edit/map.ogz") + "' '" + kept + "'");
            return kept;
        }
    };
}

TEST_F(SharedUndo, AnUndoneDeleteLeavesEveryWorldWithTheCubesBeforeItAndALaterPushTheSameShape)
{
    // A pushed cube of floor, in every world.
    editortest::edittest::select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
    scriptrun::output("CAPI.editface(3, 0)");
    std::string pushed = survey();
    ASSERT_EQ(pushed, heights(488));
    ASSERT_EQ(agreed(), pushed);
    std::string before = describeworld();

    // A cell of it deleted at a finer grid, then the delete undone.
    editortest::edittest::select(ivec(16, 16, 480), ivec(1, 1, 1), 8, O_TOP);
    scriptrun::output("CAPI.delcube()");
    std::string deleted = survey();
    ASSERT_NE(deleted, pushed) << "the deleted cell shows from above";
    ASSERT_EQ(agreed(), deleted);
    scriptrun::output("CAPI.undo()");
    EXPECT_EQ(describeworld(), before) << "this world holds the pushed cube whole again";
    EXPECT_EQ(agreed(), pushed);
    std::string undone = savedbytheother("undone.ogz");

    // The same push again gives the cube the shape a second push gives it.
    editortest::edittest::select(ivec(0, 0, 448), ivec(1, 1, 1), 64, O_TOP);
    scriptrun::output("CAPI.editface(1, 0)");
    std::string again = survey();
    EXPECT_EQ(again, heights(480)) << "pushed in by 3 eighths, then one more";
    EXPECT_EQ(agreed(), again) << "a cube left split would be made solid first, its top at 504";
    std::string later = describeworld();
    std::string pushedagain = savedbytheother("later.ogz");
    EXPECT_EQ(other->stop(SIGTERM), 0) << other->output;
    other.reset();

    EXPECT_EQ(describemap(undone), before) << "the other player's world after the undo";
    EXPECT_EQ(describemap(pushedagain), later) << "the other player's world after the later push";
}
