// The commands the README names, typed on the real client's command line
// as a user types them: the README itself is the list. Its inline code
// (outside the indented blocks, which are shell lines) holds two kinds of
// text that the command line runs: a line that starts with "/" (the key
// that opens the line, the rest typed after it), and a script line, a call
// or an assignment, that a script of one's own or the line itself runs.
// Each is typed once, in the order the README gives them (quitting last),
// on the demo map in edit mode, and none may give a script error; a line
// that connects is typed, as the README has it, on a second client that
// joins the first one's server. A name the README gives bare, or with a
// value after it, is no command when typed: when the client knows it as a
// script function, or as a variable set that way, the README names a
// command in a form that does not run.
#include "road.h"
#include "xwindow.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <regex>
#include <set>
#include <unistd.h>

namespace
{
    using road::has;
    using testsupport::readfile;

    // The README's inline code, outside the indented blocks, with each line
    // break inside it read as one space.
    std::vector<std::string> inlinecode()
    {
        std::string text = readfile(std::string(KORVEX_SOURCE_DIR) + "/README.md"), prose;
        for(size_t at = 0; at < text.size();)
        {
            size_t end = text.find('\n', at);
            if(end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if(line.compare(0, 4, "    ") == 0) continue;
            prose += line.substr(std::min(line.find_first_not_of(' '), line.size())) + " ";
        }
        std::vector<std::string> spans;
        for(size_t open = prose.find('`'); open != std::string::npos; open = prose.find('`', open + 1))
        {
            size_t close = prose.find('`', open + 1);
            if(close == std::string::npos) break;
            spans.push_back(prose.substr(open + 1, close - open - 1));
            open = close;
        }
        return spans;
    }

    const std::regex SCRIPTLINE(R"(^[A-Za-z_][\w.]*\s*(\(.*\)|=[^=].*)$)");
    const std::regex BARE(R"(^([A-Za-z_]\w*)(\s+\S+)?$)");

    struct readme
    {
        // What is typed after the "/", once each, in the README's order,
        // quitting last.
        std::vector<std::string> commands;
        // Names given bare (with what follows them, if anything).
        std::vector<std::string> bare;

        readme()
        {
            std::vector<std::string> last;
            std::set<std::string> seen;
            for(const std::string &span : inlinecode())
            {
                std::string line;
                if(span.size() > 1 && span[0] == '/' && isalpha((unsigned char)span[1])) line = span.substr(1);
                else if(std::regex_match(span, SCRIPTLINE)) line = span;
                else if(std::regex_match(span, BARE)) bare.push_back(span);
                if(line.empty()) continue;
                // The README's example address stands for the machine of a
                // server; the test's server is on its own.
                line = std::regex_replace(line, std::regex(R"("\d+\.\d+\.\d+\.\d+")"), "\"127.0.0.1\"");
                if(seen.insert(line).second) (has(line, "quit(") ? last : commands).push_back(line);
            }
            commands.insert(commands.end(), last.begin(), last.end());
        }
    };

    // A Lua string literal of a text.
    std::string quoted(const std::string &text)
    {
        std::string out = "'";
        for(char c : text) out += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "'";
    }

    // The client's start-up script: it tells which of the bare names it
    // knows as a script function or a variable, and F9 asks for a report
    // at the next frame of the running scenario.
    std::string script(const readme &r, const char *start)
    {
        std::string names;
        for(const std::string &b : r.bare) names += quoted(b) + ", ";
        return "for _, text in ipairs({ " + names + "}) do\n"
               "    local name, rest = text:match('^(%S+)(.*)$')\n"
               "    local called = type(CAPI[name]) == 'function' or type(rawget(_G, name)) == 'function'\n"
               "    if called or (rest ~= '' and CAPI.varexists(name)) then report('untypable ' .. text) end\n"
               "end\n"
               "asked, told = 0, 0\n"
               "function on_frame()\n"
               "    if told < asked then told = asked report('done ' .. told) end\n"
               "end\n"
               "CAPI.bind('F9', 0, 'asked = asked + 1')\n" + std::string(start);
    }

    // The script errors in a stretch of the client's output: errors that
    // name a script's place, a chunk's ([string "..."]) or a file's.
    std::vector<std::string> scripterrors(const std::string &output)
    {
        static const std::regex PLACE(R"((\[string ".*"\]|\.lua):\d+:)");
        std::vector<std::string> errors;
        for(size_t at = output.find("[[ERROR]]"); at != std::string::npos; at = output.find("[[ERROR]]", at + 1))
        {
            std::string line = output.substr(at, output.find('\n', at) - at);
            if(std::regex_search(line, PLACE)) errors.push_back(line);
        }
        return errors;
    }

    struct Readme : road::roadtest
    {
        // The README's commands name the default port: the clients keep it.
        road::defaultport port;

        void SetUp() override
        {
            launchport = 0;
            ::testing::AssertionResult free = port.free();
            if(!free) GTEST_SKIP() << free.message();
        }

        // The second client, started for the first line that connects.
        std::unique_ptr<road::xdisplay> other;
        std::unique_ptr<testsupport::running> joiner;
        int joinerlines = 0;

        static void xdo(const std::string &args, const std::string &display = "")
        {
            ASSERT_TRUE(road::xdotool(args, display));
        }

        // The key that opens the command line turns on the typed
        // characters, which only the keys after it carry. Then F9: true
        // when the client reports the n-th line's next frame within
        // timeout seconds.
        static bool type(testsupport::running &c, const std::string &line, int n, int timeout,
                         const std::string &display = "")
        {
            xdo("key slash", display);
            usleep(300000);
            std::string shell;
            for(char ch : line) shell += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            xdo("type -- '" + shell + "'", display);
            xdo("key Return", display);
            xdo("key F9", display);
            return c.waitfor("mainroad: done " + std::to_string(n) + "\n", timeout);
        }

        void TearDown() override
        {
            if(joiner && joiner->pid > 0)
            {
                EXPECT_EQ(joiner->stop(SIGTERM), 0) << joiner->output;
            }
            roadtest::TearDown();
        }
    };
}

TEST_F(Readme, EveryCommandItNamesRunsAsTyped)
{
    readme r;
    ASSERT_FALSE(r.commands.empty()) << "the README names no command";
    auto c = client("a", script(r, "CAPI.map('demo')\n"));
    ASSERT_TRUE(c->waitfor("mainroad: scenario started", 90)) << c->output;
    const std::string untypable = "mainroad: untypable ";
    for(size_t at = c->output.find(untypable); at != std::string::npos; at = c->output.find(untypable, at + 1))
        ADD_FAILURE() << "the README names a command in a form that does not run when typed: "
                      << c->output.substr(at + untypable.size(), c->output.find('\n', at) - at - untypable.size());
    xdo("key e");
    int lines = 0;
    for(const std::string &command : r.commands)
    {
        SCOPED_TRACE(command);
        bool connecting = has(command, "connect("), quitting = has(command, "quit(");
        if(connecting && !joiner)
        {
            other.reset(new road::xdisplay);
            ASSERT_FALSE(other->name.empty()) << other->server->output;
            joiner = client("b", script(r, ""), other->name);
        }
        testsupport::running &on = connecting ? *joiner : *c;
        size_t from = on.output.size();
        bool runs = connecting ? type(on, command, ++joinerlines, 90, other->name)
                               : type(on, command, ++lines, quitting ? 15 : 180);
        std::vector<std::string> errors = scripterrors(on.output.substr(from));
        EXPECT_TRUE(errors.empty()) << errors.front();
        if(!quitting)
        {
            ASSERT_TRUE(runs) << on.output.substr(from);
            continue;
        }
        // A quit without unsaved edits ends the program; with them it asks,
        // and a second quit leaves.
        if(runs)
        {
            ASSERT_TRUE(xwindow::close("Korvex"));
        }
        EXPECT_EQ(c->wait(30), 0) << c->output.substr(from);
        break;
    }
    if(c->pid > 0)
    {
        ADD_FAILURE() << "the README names no way to quit";
        c->stop(SIGTERM);
    }
    for(int i = 0; i < 50 && !road::serversfor(home("a")).empty(); i++) usleep(100000);
}
