/*
 * Runs real client programs for window tests and judges them by the text they print. client()
 * writes a Lua script made of HOOKS and the test's body and starts a program on it; the script's
 * reports land in the program's output, where until() and lastreport() look for them. Input goes
 * the other way, through xdotool to the window on a display. SetUp() must pick the launcher's port
 * before client() puts it on a command line, and TearDown() looks through /proc for servers that
 * outlived their client.
 */
#include "road.h"
#include "rawpeer.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace road
{
    using testsupport::readfile;

    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    // The store's own functions are kept in locals before their names are replaced, so each
    // wrapper can report and then pass the call on instead of calling itself. on_frame is looked
    // up as a global at every frame, so the body that client() appends after this text can still
    // define it.
    const char *const HOOKS =
        "local store = entity_store\n"
        "function report(text) CAPI.log(CAPI.WARNING, 'mainroad: ' .. text) end\n"
        "local add, set_state_data, start_frame = store.add, store.set_state_data, store.start_frame\n"
        "function store.add(class, uid, fields)\n"
        "    report('entity ' .. tostring(uid) .. ' ' .. tostring(class))\n"
        "    return add(class, uid, fields)\n"
        "end\n"
        "function store.set_state_data(uid, key, value, actor)\n"
        "    report('state ' .. tostring(uid) .. ' ' .. tostring(key) .. ' ' .. tostring(value))\n"
        "    return set_state_data(uid, key, value, actor)\n"
        "end\n"
        "local started = false\n"
        "function store.start_frame()\n"
        "    if not started then started = true report('scenario started') end\n"
        "    if on_frame then on_frame() end\n"
        "    return start_frame()\n"
        "end\n"
        "CAPI.bind('F12', 0, \"CAPI.log(CAPI.WARNING, 'mainroad: main menu ' .. CAPI.getvar('mainmenu'))\")\n"
        "CAPI.bind('F11', 0, 'CAPI.map()')\n";

    std::vector<int> serversfor(const std::string &home)
    {
        std::vector<int> pids;
        DIR *proc = opendir("/proc");
        if(!proc) return pids;
        const std::string program = KORVEX_SERVER_BIN, option = "-q" + home + "/";
        while(dirent *d = readdir(proc))
        {
            int pid = atoi(d->d_name);
            // atoi gives 0 for entries that are not processes, such as "self" or "meminfo".
            if(pid <= 0) continue;
            std::string cmdline = readfile("/proc/" + std::string(d->d_name) + "/cmdline");
            std::vector<std::string> args;
            // The kernel ends each argument with a null byte: "ab\0c\0" gives "ab" from 0 to 2,
            // then "c" from 3 to 4, and at 5 the loop stops. A last piece without its null byte
            // runs to the end of the text.
            for(size_t at = 0; at < cmdline.size();)
            {
                size_t end = cmdline.find('\0', at);
                if(end == std::string::npos) end = cmdline.size();
                args.push_back(cmdline.substr(at, end - at));
                at = end + 1;
            }
            if(!args.empty() && args[0] == program && std::find(args.begin(), args.end(), option) != args.end())
                pids.push_back(pid);
        }
        closedir(proc);
        return pids;
    }

    xdisplay::xdisplay() : server(new testsupport::running({ "Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                                             "-noreset", "-nolisten", "tcp" }))
    {
        // The display number is the first line of digits alone.
        for(int lines = 1; name.empty() && server->waitfor("\n", 20, lines); lines++)
        {
            // Each pass reads again from the start of the output, one line further than the last:
            // after a warning line, "99" on the second line gives ":99". The name stays empty when
            // no such line comes, which callers must check.
            size_t end = 0;
            for(int i = 0; i < lines; i++)
            {
                size_t start = end;
                end = server->output.find('\n', start) + 1;
                std::string line = server->output.substr(start, end - start - 1);
                if(!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) name = ":" + line;
            }
        }
    }

    bool defaultportfree()
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if(fd < 0) return false;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(28787);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // Binding fails while another socket holds this UDP port on any local address. The close
        // below gives the port back for the server that needs it.
        bool free = bind(fd, (sockaddr *)&address, sizeof(address)) == 0;
        close(fd);
        return free;
    }

    ::testing::AssertionResult defaultport::free()
    {
        for(int i = 0; i < 100 && !defaultportfree(); i++) usleep(100000);
        // The loop ends either on a free port or after 100 waits of a tenth of a second, about 10
        // seconds, so the port is tried once more to tell which.
        if(defaultportfree()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another program (a game being played?) keeps the default port 28787, "
                                                "which this test's clients must use";
    }

    bool until(const std::vector<testsupport::running *> &programs, const std::function<bool()> &test, int timeout)
    {
        // Twenty passes of 50 ms make a second, so a timeout of 30 gives 600 passes; time spent in
        // test comes on top.
        for(int waited = 0; waited < timeout * 20; waited++)
        {
            for(testsupport::running *p : programs) p->pump();
            if(test()) return true;
            usleep(50000);
        }
        return false;
    }

    std::string lastreport(const testsupport::running &p, const std::string &what)
    {
        const std::string tag = "mainroad: " + what;
        // The search runs from the end, so a later report replaces an earlier one: with what as
        // "world ", the line "mainroad: world 123 4" gives "123 4".
        size_t at = p.output.rfind(tag);
        if(at == std::string::npos) return "";
        at += tag.size();
        return p.output.substr(at, p.output.find_first_of("\r\n", at) - at);
    }

    ::testing::AssertionResult xdotool(const std::string &args, const std::string &display)
    {
        std::string env = display.empty() ? "" : "DISPLAY=" + display + " ";
        // The search waits for a window to appear, and timeout turns a wait without end into a
        // failed status after 30 seconds. The arguments pass through a shell, so callers quote
        // text that holds spaces.
        testsupport::runresult found = testsupport::shell(env + "timeout 30 xdotool search --sync --name Korvex");
        if(found.status != 0) return ::testing::AssertionFailure() << "no client window: " << found.output;
        testsupport::runresult sent = testsupport::shell(env + "xdotool " + args);
        if(sent.status != 0) return ::testing::AssertionFailure() << "xdotool " << args << ": " << sent.output;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult click(testsupport::running &c, const std::string &display)
    {
        ::testing::AssertionResult down = xdotool("mousedown 1", display);
        if(!down) return down;
        // Waiting for text that does not come holds the button down for a second while the
        // client's output is still read.
        c.waitfor("no such line", 1);
        return xdotool("mouseup 1", display);
    }

    std::unique_ptr<testsupport::running> roadtest::client(const char *name, const std::string &body, const std::string &display,
                                                           const std::vector<std::string> &options)
    {
        std::string script = dir.file(std::string(name) + ".lua");
        testsupport::writefile(script, std::string(HOOKS) + body + "\n");
        std::vector<std::string> argv = { KORVEX_CLIENT_BIN, "-q" + home(name), "-gDEBUG", "-x" + script };
        if(launchport) argv.push_back("-j" + std::to_string(launchport));
        argv.insert(argv.end(), options.begin(), options.end());
        // Going through env sets the display for this one client and leaves the test's own
        // environment as it was.
        if(!display.empty()) argv.insert(argv.begin(), { "env", "DISPLAY=" + display });
        return std::unique_ptr<testsupport::running>(new testsupport::running(argv, KORVEX_SOURCE_DIR));
    }

    void roadtest::SetUp()
    {
        launchport = rawnet::freeport();
        // A port of 0 would make client() leave out -j, so the test stops here instead.
        ASSERT_GT(launchport, 0) << "no free port for the launcher's server";
    }

    void roadtest::TearDown()
    {
        for(const char *name : { "a", "b" })
        {
            std::vector<int> left = serversfor(home(name));
            // An expectation, not an assertion, so that the servers found are still killed after
            // the failure is recorded.
            EXPECT_TRUE(left.empty()) << "a server of client " << name << " was left running";
            for(int pid : left) kill(pid, SIGKILL);
        }
    }
}
