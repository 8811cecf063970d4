// A server program under an administrator who floods it with the largest
// edit it accepts (a flip of 24^3 unit cells split from the floor, each at
// a fresh place, so that every one it takes splits as many cubes as an edit
// may), against the same server idle: the ping round trip of a good peer
// and the server's peak memory. Idle and attacked windows alternate; each
// figure is the median of the repetitions' ratios.
#include "cube.h"
#include "editsel.h"
#include "octaedit.h"
#include "kx_lua.h"
#include "message_system.h"
#include "player.h"
#include "ratio.h"
#include "renderdata.h"
#include "serverproc.h"
#include "testsupport.h"
#include "world.h"
#include "worldio.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

namespace
{
    using serverflow::player;
    using rawnet::bytes;

    enum { FLIP = 40, PING = 26, PONG = 27, TOP = 5 };
    enum { WINDOW_MS = 2000, LATE_MS = 1000, PING_EVERY_MS = 10, FLOOD_EVERY_MS = 2, EDGE = 24 };

    typedef std::chrono::steady_clock benchclock;

    double msnow() { return std::chrono::duration<double, std::milli>(benchclock::now().time_since_epoch()).count(); }

    // This process's resident memory in KB.
    long residentkb()
    {
        std::string status = testsupport::readfile("/proc/self/status");
        size_t at = status.find("VmRSS:");
        return at == std::string::npos ? -1 : atol(status.c_str() + at + 6);
    }

    // Starts the peak resident memory of a process (VmHWM) again from now.
    void resetpeak(int pid)
    {
        FILE *f = fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
        if(!f) return;
        fputs("5", f);
        fclose(f);
    }

    // An empty world (solid below z = 512) saved as the map base/editbench.
    bool makemap(const std::string &home)
    {
        testsupport::shell("mkdir -p '" + home + "data/base/editbench'");
        sethomedir(home.c_str());
        emptymap(10, true, nullptr, false);
        bool saved = save_world("base/editbench/map");
        homedir[0] = '\0';
        testsupport::writefile(home + "data/base/editbench/map.lua", "-- an empty world\n");
        return saved;
    }

    // The n-th block of 24^3 unit cells in the floor, flipped on its top face.
    bytes flip(int n)
    {
        int per = 512 / EDGE;
        int x = EDGE * (n % per), y = EDGE * (n / per % per), z = EDGE * (n / (per * per) % (512 / EDGE));
        return bytes().i(FLIP).i(x).i(y).i(z).i(EDGE).i(EDGE).i(EDGE).i(1).i(TOP).i(0).i(2 * EDGE).i(0).i(2 * EDGE).i(0);
    }

    // The resident KB a cube of the largest edit takes for good in this
    // process (the server's own code): the median of a few such edits at
    // fresh places in the same world as the server's, with the cubes they
    // split, their extensions and arrays.
    double cubekb()
    {
        emptymap(10, true, nullptr, false);
        allchanged();
        std::vector<double> taken;
        for(int n = 0; n < 7; n++)
        {
            bytes edit = flip(n);
            rawnet::reader r(edit.data);
            int f[EDITSEL_FIELDS + 1];
            for(int &v : f) v = r.i();
            selinfo s = selectionof(f + 1);
            double cubes = double(measureedit(block3(s), MAXEDITCUBES).cubes);
            long before = residentkb();
            mpflip(s, false);
            taken.push_back(double(residentkb() - before) / cubes);
        }
        return benchratio::median(taken);
    }

    struct window
    {
        std::vector<double> rtts;
        long peak = -1;
        int sent = 0, lost = 0;
    };

    struct attack
    {
        serverproc::server &server;
        player &good, &attacker;
        int seq = 0, next = 0;
        size_t read = 0;

        // Pings from the good peer, and with flood the attacker's edits,
        // for one window; the round trips of the pings answered in it.
        window run(bool flood)
        {
            window w;
            std::map<int, double> pending;
            resetpeak(server.pid);
            double start = msnow(), lastping = 0, lastflood = 0;
            // After the window, late answers are still waited for a while.
            while(msnow() - start < WINDOW_MS + LATE_MS && (msnow() - start < WINDOW_MS || !pending.empty()))
            {
                double now = msnow();
                bool open = now - start < WINDOW_MS;
                if(open && now - lastping >= PING_EVERY_MS)
                {
                    lastping = now;
                    pending[++seq] = now;
                    good.send(bytes().i(PING).i(seq));
                }
                if(open && flood && now - lastflood >= FLOOD_EVERY_MS)
                {
                    lastflood = now;
                    attacker.send(flip(next++));
                    w.sent++;
                }
                good.peer.service();
                attacker.peer.service();
                for(; read < good.peer.received.size(); read++)
                {
                    const rawnet::packet &p = good.peer.received[read];
                    rawnet::reader r(p.data);
                    if(p.chan != 1 || r.i() != PONG) continue;
                    auto sent = pending.find(r.i());
                    if(sent == pending.end()) continue;
                    w.rtts.push_back(msnow() - sent->second);
                    pending.erase(sent);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Pongs travel unreliably: one never answered was lost (a busy
            // server answers late, and then counts).
            w.lost = int(pending.size());
            w.peak = server.statuskb("VmHWM");
            return w;
        }
    };
}

int main(int argc, char **argv)
{
    serverproc::session bench(argc, argv, "editattackbench");
    if(!bench.ok) return 1;
    logger::current_level = logger::ERROR;
    // The world is saved, and an edit measured, with the engine's own code;
    // its messages go nowhere.
    int out = dup(1);
    if(!freopen("/dev/null", "w", stdout)) return 1;
    lua::engine.create();
    MessageSystem::MessageManager::registerAll();
    bool made = makemap(bench.home);
    double percube = cubekb();
    fflush(stdout);
    dup2(out, 1);
    close(out);
    if(!made) return 1;

    printf("a cube an edit splits takes %.0f bytes\n", percube * 1024);
    serverproc::server server;
    if(!server.start(bench.program, bench.home, "base/editbench.tar.gz", {}))
    {
        fprintf(stderr, "the server program did not get ready\n");
        return 1;
    }
    player good, attacker;
    for(player *p : { &good, &attacker })
        if(!p->connect(server.port) || !p->login() || p->entities(p->scenario).empty())
        {
            fprintf(stderr, "a peer could not join the server\n");
            return 1;
        }

    benchratio::report r;
    attack a { server, good, attacker };
    int reps = benchratio::repetitions(5);
    std::vector<double> idle, attacked, idlepeak, attackedpeak, worst;
    int sent = 0, idlelost = 0, attackedlost = 0, pings = 0;
    a.run(false);
    for(int rep = 0; rep < reps; rep++)
    {
        window floor = a.run(false), subject = a.run(true);
        if(floor.rtts.empty() || subject.rtts.empty()) return 1;
        idle.push_back(benchratio::median(floor.rtts));
        attacked.push_back(benchratio::median(subject.rtts));
        idlepeak.push_back(floor.peak);
        attackedpeak.push_back(subject.peak);
        worst.push_back(*std::max_element(subject.rtts.begin(), subject.rtts.end()));
        sent += subject.sent;
        idlelost += floor.lost;
        attackedlost += subject.lost;
        pings += int(subject.rtts.size()) + subject.lost;
    }
    printf("%d edits sent in %d attacked windows of %d ms; the longest round trip under attack %.1f ms\n", sent, reps,
           int(WINDOW_MS), *std::max_element(worst.begin(), worst.end()));
    printf("pongs lost on the way: %d idle, %d attacked, of about %d a side\n", idlelost, attackedlost, pings);
    printf("peak memory: idle median %.0f KB, attacked median %.0f KB\n", benchratio::median(idlepeak),
           benchratio::median(attackedpeak));
    // Round trips in seconds, as the report shows them.
    for(double &t : idle) t /= 1000;
    for(double &t : attacked) t /= 1000;
    r.summarise("edit_attack_ping_rtt", attacked, idle, 2);
    std::vector<double> within;
    for(double w : worst) within.push_back(w / 100);
    r.add("edit_attack_longest_ping_vs_100ms", benchratio::median(within), 1);
    // What an attacked window may add to the server's memory: the cubes
    // the allowance lets through in it (what it holds at the start, what it
    // earns in the window, and the overdraft of the last edit), each taking
    // what such a cube takes here.
    double cubes = (double(WINDOW_MS) / EDITREFILL + 2) * MAXEDITCUBES;
    double allowed = cubes * percube;
    std::vector<double> grown;
    for(int i = 0; i < reps; i++) grown.push_back((attackedpeak[i] - idlepeak[i]) / allowed);
    printf("memory an attacked window may add: %.0f KB\n", allowed);
    r.add("edit_attack_memory_vs_limit", benchratio::median(grown), 1);
    server.stop();
    bench.finish(r);
    return 0;
}
