/*
 * Joins a network namespace to the caller's by a veth pair and drops a chosen share of the UDP
 * packets that cross it. The constructor runs the ip commands one by one through step, stops at
 * the first that fails, with its words and output kept in failure, and ends by loading the
 * nftables rules through setloss. The destructor goes by outside and made to know what to take
 * down.
 */
#include "lossyhost.h"
#include "testsupport.h"

#include <unistd.h>

namespace lossyhost
{
    // Each host of a test program has names and a /30 network of its own;
    // the process id keeps those of test programs running side by side
    // apart.
    static int hosts = 0;

    static std::string octets(int n)
    {
        // Process id 4660 (0x1234) gives 18 and 52, so octets(2) is 10.118.52.2.
        int pid = int(getpid());
        return "10." + std::to_string(100 + (pid >> 8) % 150) + "." + std::to_string(pid & 0xFF) + "." + std::to_string(n);
    }

    static std::string ruleset(const std::string &veth, int percent)
    {
        // The draw is 0 to 99, so 0 drops nothing and 100 drops every UDP packet.
        std::string drop = "meta l4proto udp numgen random mod 100 < " + std::to_string(percent) + " drop; ";
        // Declaring the table first lets the flush succeed on the first load; the flush makes a
        // new percentage replace the old rules instead of adding to them.
        return "table inet lossy\n"
               "flush table inet lossy\n"
               "table inet lossy {\n"
               "    chain in { type filter hook input priority 0; policy accept; iifname \"" + veth + "\" " + drop + "}\n"
               "    chain out { type filter hook output priority 0; policy accept; oifname \"" + veth + "\" " + drop + "}\n"
               "}\n";
    }

    host::host(int percent)
    {
        if(geteuid() != 0)
        {
            failure = "a network namespace needs root";
            return;
        }
        // At most 63, so the last octet peaks at 63 * 4 + 2 = 254.
        int n = hosts++ % 64;
        std::string tag = std::to_string(getpid()) + "x" + std::to_string(n);
        name = "korvex-lossy-" + tag;
        address = octets(n * 4 + 2);
        if(!step({ "ip", "netns", "add", name })) return;
        made = true;
        outside = "kx" + tag + "o";
        inside = "kx" + tag + "i";
        // The inner end is moved before it gets its address, since changing namespace drops
        // addresses; after that it is reached only from inside.
        const std::vector<std::vector<std::string>> steps = {
            { "ip", "link", "add", outside, "type", "veth", "peer", "name", inside },
            { "ip", "link", "set", inside, "netns", name },
            { "ip", "addr", "add", octets(n * 4 + 1) + "/30", "dev", outside },
            { "ip", "link", "set", outside, "up" },
            { "ip", "netns", "exec", name, "ip", "addr", "add", address + "/30", "dev", inside },
            { "ip", "netns", "exec", name, "ip", "link", "set", inside, "up" },
            { "ip", "netns", "exec", name, "ip", "link", "set", "lo", "up" },
        };
        for(const std::vector<std::string> &argv : steps) if(!step(argv)) return;
        setloss(percent);
    }

    bool host::step(const std::vector<std::string> &argv)
    {
        testsupport::runresult r = testsupport::run(argv, 20);
        if(r.status == 0) return true;
        failure = "\"";
        for(const std::string &word : argv) failure += word + (&word == &argv.back() ? "" : " ");
        failure += "\" failed: " + r.output;
        return false;
    }

    host::~host()
    {
        // Deleting one end of a veth pair removes its peer too.
        if(!outside.empty()) testsupport::run({ "ip", "link", "del", outside }, 20);
        if(made) testsupport::run({ "ip", "netns", "del", name }, 20);
    }

    bool host::setloss(int percent)
    {
        testsupport::tempdir dir;
        std::string rules = dir.path + "/rules.nft";
        testsupport::writefile(rules, ruleset(inside, percent));
        testsupport::runresult r = testsupport::run(run({ "nft", "-f", rules }), 20);
        if(r.status != 0) failure = "nft -f failed (is nftables installed?): " + r.output;
        return r.status == 0;
    }

    std::vector<std::string> host::run(const std::vector<std::string> &argv) const
    {
        std::vector<std::string> wrapped = { "ip", "netns", "exec", name };
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }
}
