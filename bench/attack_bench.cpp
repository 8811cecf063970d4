// A good player's ping round trip and the server program's peak memory
// while hostile peers attack it, against the same player on an idle server
// (the floor, measured in the same run, interleaved). The attacks:
//   - servmsg: four peers from other addresses, logged in without rights,
//     ask for messages to everyone (1002) with texts of 4990 bytes as fast
//     as they can send them; servmsgline: the same with lines of 250
//     characters, short enough to be sent on;
//   - statedata: the same peers ask to change their own player's state
//     with values of 4990 bytes above 0x7F, which a re-encoding would make
//     six times larger, and which the server refuses; sent reliably, so
//     that every request arrives however ENet throttles the senders;
//   - slowchat: the same peers send chat lines as fast as they can to a
//     server whose map's hook of every chat line never ends (runawaymap.h);
//   - lockout: 300 connections from one other address that never log in,
//     made again as soon as they end; the good player joins meanwhile;
//   - manyaddresses: the same from 49 addresses (idlecrowd.h).
// Goals: the round trip at most twice the idle one, the peak memory
// bounded (at most 1.5 times the idle server's), and under the lockouts the
// good player joins (its time to join is shown beside the figures), from
// many addresses within a second. Under the refused state requests the
// good player joins within a second and its round trip is at most twice the
// idle one in every repetition: the worst repetition is the figure.
// Beside them: the remip flood of an administrator (remipflood.h).
// Beside them: how long 24 players that connect at once take to be greeted
// by the server, against the bare relay of barerelay.h.
#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"
#include "ratio.h"
#include "loadpeers.h"
#include "serverproc.h"
#include "barerelay.h"
#include "idlecrowd.h"
#include "remipflood.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
    enum { TEXT_LINE = 5, PING = 26, PONG = 27, SERVERMESSAGETOALL = 1002, STATEDATACHANGEREQUEST = 1012, YOURUNIQUEID = 1004 };
    enum { PINGEVERY_MS = 50, MEASURE_MS = 3000, ATTACKERS = 4, LOCKOUT = 300, MANYADDRESSES = 49, TEXT = 4990, LINE = 250, ANIMATION = 1, BURST = 24, BURSTGOAL = 3 };

    typedef loadpeers::clock clock;

    double ms(clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    // One ENet client with one peer to the server, bound to an address of
    // the loopback.
    struct player
    {
        ENetHost *host = nullptr;
        ENetPeer *peer = nullptr;
        int cn = -1, uid = -1;
        bool joined = false, gone = false;

        player(const char *bindip, int port, bool login) : login(login)
        {
            ENetAddress local = { 0, 0 }, to = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&local, bindip);
            enet_address_set_host_ip(&to, "127.0.0.1");
            host = enet_host_create(&local, 1, NUMCHANNELS, 0, 0);
            if(host) peer = enet_host_connect(host, &to, NUMCHANNELS, 0);
        }
        ~player() { if(host) enet_host_destroy(host); }
        player(const player &) = delete;
        player &operator=(const player &) = delete;

        // Takes what arrived; each messages packet is offered to onmessage.
        void service(const std::function<void(int code, ucharbuf &p)> &onmessage = nullptr, int wait = 0)
        {
            ENetEvent ev;
            while(host && enet_host_service(host, &ev, wait) > 0)
            {
                wait = 0;
                if(ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
                if(ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ucharbuf p(ev.packet->data, ev.packet->dataLength);
                if(ev.channelID == CHAN_MESSAGES)
                {
                    int code = getint(p);
                    if(code == YOURUNIQUEID) uid = getint(p);
                    else if(!joined && loadpeers::wayin(peer, p, code, cn, login)) joined = true;
                    else if(onmessage) onmessage(code, p);
                }
                enet_packet_destroy(ev.packet);
            }
        }

        void send(const std::function<void(ucharbuf &)> &fill, bool reliable)
        {
            std::vector<uchar> buf(2 * TEXT);
            ucharbuf p(buf.data(), int(buf.size()));
            fill(p);
            enet_peer_send(peer, CHAN_MESSAGES, enet_packet_create(buf.data(), p.length(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
            enet_host_flush(host);
        }

    private:
        bool login;
    };

    struct result
    {
        double rtt = -1, join = -1;
        int pings = 0, pongs = 0;
        long peakkb = -1;
        bool ok = false;
    };

    // The good player: joins, then pings at its interval and times the answers.
    result goodplayer(int port, const std::atomic<bool> &attacking)
    {
        result r;
        auto begun = clock::now();
        player good("127.0.0.1", port, true);
        while(!good.joined && !good.gone && clock::now() - begun < std::chrono::seconds(30)) good.service(nullptr, 1);
        if(!good.joined) return r;
        r.join = ms(clock::now() - begun);
        std::vector<clock::time_point> sent;
        std::vector<double> rtts;
        auto end = clock::now() + std::chrono::milliseconds(MEASURE_MS), next = clock::now();
        while(clock::now() < end && !good.gone)
        {
            if(clock::now() >= next)
            {
                next += std::chrono::milliseconds(PINGEVERY_MS);
                int seq = int(sent.size());
                sent.push_back(clock::now());
                good.send([seq](ucharbuf &p) { putint(p, PING); putint(p, seq); }, false);
            }
            good.service([&](int code, ucharbuf &p) {
                if(code != PONG) return;
                int seq = getint(p);
                if(seq >= 0 && seq < int(sent.size())) rtts.push_back(ms(clock::now() - sent[seq]));
            }, 1);
        }
        r.pings = int(sent.size());
        r.pongs = int(rtts.size());
        // An unanswered ping counts as the longest wait there was.
        for(int i = r.pongs; i < r.pings; i++) rtts.push_back(MEASURE_MS);
        r.rtt = benchratio::median(rtts.empty() ? std::vector<double>{ double(MEASURE_MS) } : rtts);
        r.ok = !good.gone;
        return r;
    }

    std::string highbytes() { return "\"" + std::string(TEXT - 2, '\xc3') + "\""; }

    // Peers from 127.0.0.2 on that log in and then ask for what reaches
    // everyone, or chat, as fast as they can.
    void flooders(int port, const char *kind, std::atomic<bool> &stop)
    {
        std::vector<std::unique_ptr<player>> all;
        for(int i = 0; i < ATTACKERS; i++)
        {
            std::string ip = "127.0.0." + std::to_string(2 + i);
            all.emplace_back(new player(ip.c_str(), port, true));
        }
        bool servmsg = !strncmp(kind, "servmsg", 7), chat = !strcmp(kind, "slowchat");
        std::string text = !strcmp(kind, "servmsg") ? std::string(TEXT, 'x') : servmsg || chat ? std::string(LINE, 'x') : highbytes();
        while(!stop)
        {
            for(auto &c : all)
            {
                c->service();
                if(!c->joined || c->gone) continue;
                if(servmsg)
                    c->send([&](ucharbuf &p) { putint(p, SERVERMESSAGETOALL); sendstring(text.c_str(), p); }, false);
                else if(chat)
                    c->send([&](ucharbuf &p) { putint(p, TEXT_LINE); sendstring(text.c_str(), p); }, false);
                else
                    c->send([&](ucharbuf &p) { putint(p, STATEDATACHANGEREQUEST); putint(p, c->uid); putint(p, ANIMATION); sendstring(text.c_str(), p); },
                            true);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // Connections from one address that never log in, made again once the
    // server ends them.
    void lockout(int port, std::atomic<bool> &stop) { idlecrowd::run(port, LOCKOUT, 1, stop); }

    // What the server logged about the clients it sent away, when the good
    // player did not stay.
    void whyitwent(const std::string &home)
    {
        FILE *f = fopen((home + "out.log").c_str(), "r");
        if(!f) return;
        char line[512];
        while(fgets(line, sizeof(line), f)) if(strstr(line, "(127.0.0.1) disconnected")) fprintf(stderr, "server: %s", line);
        fclose(f);
    }

    // The map of an attack, and of the idle server it is measured against.
    const char *mapof(const char *kind) { return !strcmp(kind, "slowchat") ? "base/slowchat.tar.gz" : "base/demo.tar.gz"; }

    result attacked(const std::string &program, const std::string &home, const char *kind, const char *map)
    {
        serverproc::server s;
        if(!s.start(program, home, map, {}))
        {
            fprintf(stderr, "%s: the server program did not get ready\n", kind);
            return result();
        }
        std::atomic<bool> stop { false };
        std::thread attack;
        if(!strcmp(kind, "lockout")) attack = std::thread([&] { lockout(s.port, stop); });
        else if(!strcmp(kind, "manyaddresses")) attack = std::thread([&] { idlecrowd::run(s.port, LOCKOUT, MANYADDRESSES, stop); });
        else if(strcmp(kind, "idle")) attack = std::thread([&] { flooders(s.port, kind, stop); });
        // The attack is under way before the good player comes.
        if(attack.joinable()) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        result r = goodplayer(s.port, stop);
        r.peakkb = s.statuskb("VmHWM");
        if(!r.ok) whyitwent(home);
        stop = true;
        if(attack.joinable()) attack.join();
        s.stop();
        return r;
    }

    // Milliseconds until BURST players that connect at once are all greeted.
    template<class S> double greeted(int port, S serve)
    {
        loadpeers::peers load(port, BURST);
        // All of them on one thread, connecting together.
        load.receivers = BURST - 1;
        std::atomic<bool> done { false };
        std::thread s([&] { while(!done) serve(); });
        auto begun = clock::now();
        std::thread t([&] { load.run(); });
        while(load.joined < BURST && clock::now() - begun < std::chrono::seconds(20)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        double took = ms(clock::now() - begun);
        load.stop = true;
        t.join();
        done = true;
        s.join();
        return took;
    }

    void burst(const std::string &program, const std::string &home, benchratio::report &figures, int reps)
    {
        std::vector<double> subjects, floors;
        for(int rep = 0; rep < reps; rep++)
        {
            int port = serverproc::freeport();
            double bare;
            {
                barerelay::relay relay(port, BURST, 0);
                bare = greeted(port, [&] { relay.serve(); });
            }
            serverproc::server s;
            if(!s.start(program, home, "base/demo.tar.gz", { "-c" + std::to_string(BURST) })) continue;
            double server = greeted(s.port, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
            s.stop();
            printf("burst, rep %d: %d players greeted in %.1f ms by the server, %.1f ms by the bare relay\n", rep, int(BURST), server, bare);
            fflush(stdout);
            subjects.push_back(server / 1e3);
            floors.push_back(bare / 1e3);
        }
        if(!subjects.empty()) figures.summarise("connect_burst_24_greeted_over_bare", subjects, floors, BURSTGOAL);
    }
}

#include "runawayhook.h"

int main(int argc, char **argv)
{
    serverproc::session bench(argc, argv, "attackbench");
    if(!bench.ok) return 1;
    const std::string &program = bench.program, &home = bench.home;
    int reps = benchratio::repetitions(3);
    benchratio::report figures;
    if(!runawaymap::make(home, "slowchat", runawaymap::CHATHOOK)) fprintf(stderr, "slowchat: could not copy the demo map\n");
    for(const char *kind : { "servmsg", "servmsgline", "statedata", "slowchat", "lockout", "manyaddresses" })
    {
        std::vector<double> rtts, peaks, joins;
        for(int rep = 0; rep < reps; rep++)
        {
            result idle = attacked(program, home, "idle", mapof(kind)), under = attacked(program, home, kind, mapof(kind));
            printf("%s, rep %d: idle join %.1f ms, rtt %.2f ms (%d of %d pings), peak %ld kB; attacked join %.1f ms, rtt %.2f ms "
                   "(%d of %d pings), peak %ld kB\n", kind, rep, idle.join, idle.rtt, idle.pongs, idle.pings, idle.peakkb, under.join,
                   under.rtt, under.pongs, under.pings, under.peakkb);
            fflush(stdout);
            if(!idle.ok || idle.rtt <= 0) continue;
            // A player that never got in waited as long as the whole attack.
            rtts.push_back((under.ok ? under.rtt : MEASURE_MS) / idle.rtt);
            peaks.push_back(double(under.peakkb) / double(idle.peakkb));
            joins.push_back(under.join < 0 ? 30000 : under.join);
        }
        if(rtts.empty()) continue;
        printf("%s: rtt over idle %.2f (%.2f to %.2f), peak memory over idle %.2f (%.2f to %.2f), join median %.1f ms\n", kind,
               benchratio::median(rtts), *std::min_element(rtts.begin(), rtts.end()), *std::max_element(rtts.begin(), rtts.end()),
               benchratio::median(peaks), *std::min_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()),
               benchratio::median(joins));
        bool everyrep = !strcmp(kind, "statedata");
        double rtt = everyrep ? *std::max_element(rtts.begin(), rtts.end()) : benchratio::median(rtts);
        figures.add(std::string("attack_") + kind + "_ping_over_idle", rtt, 2);
        figures.add(std::string("attack_") + kind + "_peak_memory_over_idle", benchratio::median(peaks), 1.5);
        if(!strcmp(kind, "manyaddresses")) figures.add("attack_manyaddresses_join_over_1s", benchratio::median(joins) / 1000, 1);
        if(everyrep) figures.add("attack_statedata_join_over_1s", *std::max_element(joins.begin(), joins.end()) / 1000, 1);
    }
    remipflood::measure(program, home, figures, reps);
    burst(program, home, figures, reps);
    runawayhook::figure(program, home, figures, reps);
    bench.finish(figures);
    return 0;
}
