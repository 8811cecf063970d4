// Frames of the demo map as a player plays it, at 1024x768 on this
// machine's driver (run under an X server from the source tree: sh
// tests/support/xserver.sh build/bench/frame_glbench), once on the
// fixed-function path and once on the GLSL path, each in a process of its
// own. The process is a client as the client program makes itself one (its
// configuration, fonts, menus, effects): it connects to a server program on
// the demo map, logs in and takes the scenario and its entities (the crate
// among them) as any client does; six other players log in beside it and
// stand in its views, turning, sending their positions 30 times a second
// and saying a line now and then, which the client shows as text particles
// over their heads. Each frame is one turn of the client's main loop (the
// world's update, the network, the particles, the frame with the world, the
// crate, the players and the particles, the HUD), the player standing at
// one of three places in the rooms in turn.
//  - frame_demo_fps_<path>: frames per second, the median repetition's;
//    goal at least 30 (llvmpipe with LP_NUM_THREADS=4, which the benchmark
//    sets unless it is set).
//  - frame_demo_p99_over_median_<path>: the 99th-percentile frame's time
//    over the median frame's, every frame of the run counted: whether the
//    frame rate holds from frame to frame or stutters (a script's garbage,
//    a message burst, a late upload); goal at most 2.
//  - frame_demo_casting_fps_<path>: the same frames with the shadow map on
//    (a player's setting), the players casting into it as the game draws
//    them, interleaved repetition by repetition with the plain ones; goal
//    at least 30. Its time over the plain frame's is printed beside it.
//  - glcalls_second_over_first_<path>: the draw calls the HUD statistics
//    count on the second of two frames of one view over the first, goal 1.
// Draw calls and batches per frame, as the HUD's "gl:calls(batches)" shows
// them, the players the client draws and the text particles over them are
// printed beside the figures.
#include "kx_lua.h"
#include "kx_tools.h"
#include "video.h"
#include "renderer.h"
#include "renderframe.h"
#include "physics.h"
#include "glpaths.h"
#include "ratio.h"
#include "loadpeers.h"
#include "serverproc.h"

#include "SDL.h"
#include "client_system.h"
#include "clientsession.h"
#include "frame.h"
#include "game.h"
#include "gamehooks.h"
#include "glcaps.h"
#include "lighting.h"
#include "localplayer.h"
#include "message_system.h"
#include "network_system.h"
#include "particles.h"
#include "rendertext.h"
#include "server.h"
#include "shadersetup.h"
#include "texture.h"
#include "ui.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
    const int W = 1024, H = 768, FRAMES = 30, PLAYERS = 6, JOIN_SECONDS = 60;

    // Where the figures go.
    FILE *figures = nullptr;

    // A standing body's eye over the floor (a body's eye height).
    const float EYE = 14;

    // Places inside the demo map's rooms and what the player looks at: the
    // first room along its length over the pool, the crate in the second,
    // and the second room from the ledge at the top of its stairs.
    struct view { vec o, at; };
    const view views[] = {
        { vec(400, 720, 512 + EYE), vec(400, 420, 512) },
        { vec(580, 460, 512 + EYE), vec(640, 640, 520) },
        { vec(720, 320, 608 + EYE), vec(620, 700, 512) },
    };

    float yawto(const vec &from, const vec &to) { return -atan2f(to.x - from.x, to.y - from.y) / RAD; }
    float pitchto(const vec &from, const vec &to) { return atan2f(to.z - from.z, vec(to).sub(from).magnitude2()) / RAD; }

    // Where the other players stand: two in each view, one 60 units ahead
    // (where the shadow map reaches) and one over half the way to what the
    // player looks at, to either side, on the floor under that point.
    vec standing(int i)
    {
        const view &v = views[i / 2 % 3];
        vec d = vec(v.at).sub(v.o);
        vec o = vec(d).mul(i % 2 ? 0.55f : 60 / d.magnitude()).add(v.o), side(-d.y, d.x, 0);
        side.normalize().mul(i % 2 ? -24 : 24);
        o.add(side);
        o.z = (i / 2 % 3 == 2 ? 512 : v.o.z - EYE) + EYE;
        return o;
    }

    // The other players: peers of their own that log in as clients do, then
    // send their records (made by the client's own encoder) 30 times a
    // second and a chat line every second and a half or so.
    struct others
    {
        std::atomic<bool> stop { false };
        std::atomic<int> joined { 0 };
        int port;
        std::thread thread;
        std::vector<fpsent> bodies;

        explicit others(int port) : port(port), bodies(PLAYERS)
        {
            loopi(PLAYERS)
            {
                bodies[i].o = standing(i);
                bodies[i].physstate = PHYS_FLOOR;
            }
            thread = std::thread([this] { run(); });
        }
        ~others()
        {
            stop = true;
            thread.join();
        }

        void position(ENetPeer *peer, fpsent &d, int tick)
        {
            d.yaw = float((tick * 3 + d.clientnum * 60) % 360);
            NetworkSystem::PositionUpdater::QuantizedInfo q;
            q.generateFrom(&d);
            vector<uchar> record;
            q.applyToBuffer(record);
            enet_peer_send(peer, CHAN_POSITIONS, enet_packet_create(record.getbuf(), record.length(), 0));
        }

        void chat(ENetPeer *peer, int n)
        {
            loadpeers::sendmessage(peer, [n](ucharbuf &q) {
                putint(q, N_TEXT);
                defformatstring(line)("line %d of the game", n);
                sendstring(line, q);
            });
        }

        void run()
        {
            struct one { ENetHost *host; ENetPeer *peer; bool in; };
            std::vector<one> all;
            ENetAddress address = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            loopi(PLAYERS)
            {
                ENetHost *h = enet_host_create(nullptr, 1, NUMCHANNELS, 0, 0);
                all.push_back({ h, enet_host_connect(h, &address, NUMCHANNELS, 0), false });
            }
            auto next = loadpeers::clock::now();
            for(int tick = 0; !stop; tick++)
            {
                loopi(PLAYERS)
                {
                    ENetEvent ev;
                    while(enet_host_service(all[i].host, &ev, 0) > 0) if(ev.type == ENET_EVENT_TYPE_RECEIVE)
                    {
                        ucharbuf p(ev.packet->data, ev.packet->dataLength);
                        if(ev.channelID == CHAN_MESSAGES && !all[i].in &&
                           loadpeers::wayin(all[i].peer, p, getint(p), bodies[i].clientnum, true))
                        {
                            all[i].in = true;
                            joined++;
                        }
                        enet_packet_destroy(ev.packet);
                    }
                    if(!all[i].in) continue;
                    position(all[i].peer, bodies[i], tick);
                    if((tick + i * 7) % 45 == 0) chat(all[i].peer, tick);
                    enet_host_flush(all[i].host);
                }
                next += std::chrono::microseconds(1000000 / loadpeers::RATE);
                std::this_thread::sleep_until(next);
            }
            for(one &o : all) enet_host_destroy(o.host);
        }
    };

    // What the client program makes ready after its window and shaders, in
    // its order: the network, the game, the interface, fonts, effects, the
    // player, the configuration scripts and the message types.
    void clientstart()
    {
        enet_initialize();
        enet_time_set(0);
        initserver(false, false);
        game::initclient();
        gui::setup();
        lua::engine.execf_discard("data/cfg/font.lua");
        setfont("default");
        particleinit();
        initdecals();
        player = camera1 = game::iterdynents(0);
        for(const char *file : { "data/cfg/keymap.lua", "data/cfg/sounds.lua", "data/cfg/menus.lua", "data/cfg/brush.lua" })
            lua::engine.execf_discard(file);
        tools::execsavedcfg();
        lua::engine.execf_discard("data/cfg/config.lua");
        game::loadconfigs();
        MessageSystem::MessageManager::registerAll();
        // Frames as fast as the machine draws them.
        maxfps = 0;
    }

    void stand(const view &v)
    {
        fpsent *d = game::player1;
        d->o = v.o;
        d->vel = d->falling = vec(0, 0, 0);
        d->yaw = yawto(v.o, v.at);
        d->pitch = pitchto(v.o, v.at);
        d->roll = 0;
        // The movement code steps the body from where it last put it.
        d->resetinterp();
    }

    int otherplayers()
    {
        int n = 0;
        loopv(game::clients) if(game::clients[i] && game::clients[i] != game::player1 && game::clients[i]->logicEntity) n++;
        return n;
    }

    // Turns of the main loop until done, at most seconds long.
    bool frameuntil(const std::function<bool()> &done, int seconds)
    {
        auto deadline = loadpeers::clock::now() + std::chrono::seconds(seconds);
        while(!done())
        {
            if(loadpeers::clock::now() > deadline) return false;
            frame();
        }
        return true;
    }

    bool ingame()
    {
        return ClientSystem::scenarioStarted() && ClientSystem::playerLogicEntity && game::player1->clientnum >= 0;
    }

    // The models drawn into the shadow map, summed over the frames.
    long casters = 0;

    // FRAMES turns of the loop, the views in turn; each one's seconds.
    std::vector<double> frames()
    {
        std::vector<double> took;
        for(int i = 0; i < FRAMES; i++)
        {
            stand(views[i % 3]);
            took.push_back(benchratio::seconds(frame));
            if(shadowmap) casters += shadowmapcasters;
        }
        return took;
    }

    // The HUD's second statistics line holds "gl:calls(batches)"; its
    // numbers are taken once a second of the clock, which is put back.
    void hudcalls(int &calls, int &batches)
    {
        int saved = totalmillis;
        char line1[256], line2[256];
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        totalmillis += 1000;
        statlines(line1, line2, sizeof(line1));
        totalmillis = saved;
        const char *gl = strstr(line2, "gl:");
        calls = batches = -1;
        if(gl) sscanf(gl, "gl:%d(%d)", &calls, &batches);
    }

    double percentile(std::vector<double> v, double p)
    {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * v.size()))];
    }

    double mean(const std::vector<double> &v)
    {
        double sum = 0;
        for(double t : v) sum += t;
        return sum / v.size();
    }

    // The frames with the shadow map on or off.
    std::vector<double> castingframes(bool on)
    {
        var::get("shadowmap")->set(on ? 1 : 0, true, true);
        std::vector<double> took = frames();
        var::get("shadowmap")->set(0, true, true);
        return took;
    }

    void benchpath(const char *path)
    {
        benchratio::report report;
        int reps = benchratio::repetitions(7);
        std::vector<double> perrep, casting, all;
        castingframes(false);
        castingframes(true);
        for(int r = 0; r < reps; r++)
        {
            std::vector<double> took = castingframes(false);
            perrep.push_back(mean(took));
            all.insert(all.end(), took.begin(), took.end());
            casting.push_back(mean(castingframes(true)));
        }
        double perframe = benchratio::median(perrep), median = benchratio::median(all), p99 = percentile(all, 0.99);
        fprintf(figures, "%s: %.2f ms per frame (%.2f to %.2f over the repetitions), %.1f frames per second; single frames: median %.2f ms, "
               "p99 %.2f ms, longest %.2f ms\n", path, perframe * 1e3, *std::min_element(perrep.begin(), perrep.end()) * 1e3,
               *std::max_element(perrep.begin(), perrep.end()) * 1e3, 1 / perframe, median * 1e3, p99 * 1e3, percentile(all, 1) * 1e3);
        fprintf(figures, "%s: %d other players drawn, %d text particles over them\n", path, otherplayers(), parts[PART_TEXT]->count());
        double castingframe = benchratio::median(casting);
        fprintf(figures, "%s: %.2f ms per frame with the shadow map on (%.2f casters a frame), %.1f frames per second\n", path,
                castingframe * 1e3, double(casters) / ((reps + 1) * FRAMES), 1 / castingframe);
        std::string suffix = std::string("_") + path;
        benchratio::printto(figures, [&] { report.summarise("frame_demo_casting_over_demo" + suffix, casting, perrep, 0); });
        report.add("frame_demo_fps" + suffix, 1 / perframe, 30);
        report.add("frame_demo_casting_fps" + suffix, 1 / castingframe, 30);
        report.add("frame_demo_p99_over_median" + suffix, p99 / median, 2);

        // The view's first frames settle what its occlusion queries hide.
        int first[2], second[2];
        loopi(4)
        {
            stand(views[1]);
            frame();
        }
        hudcalls(first[0], first[1]);
        stand(views[1]);
        frame();
        hudcalls(second[0], second[1]);
        fprintf(figures, "%s: gl:%d(%d) on the first frame, gl:%d(%d) on the second\n", path, first[0], first[1], second[0], second[1]);
        report.add("glcalls_second_over_first" + suffix, first[0] > 0 ? double(second[0]) / first[0] : 0, 1);
        benchratio::printto(figures, [&] { report.finish(); });
    }

    void play(const char *path, const std::string &home)
    {
        serverproc::server server;
        if(!server.start(KORVEX_SERVER_BIN, home, "base/demo.tar.gz", { "-c" + std::to_string(PLAYERS + 2) }))
        {
            fprintf(figures, "%s: the server program did not get ready on the demo map\n", path);
            return;
        }
        clientstart();
        ClientSystem::connect("127.0.0.1", server.port);
        if(!frameuntil(ingame, JOIN_SECONDS))
        {
            fprintf(figures, "%s: the client did not get into the demo map's scenario\n", path);
            return;
        }
        others players(server.port);
        if(!frameuntil([] { return otherplayers() >= PLAYERS; }, JOIN_SECONDS))
            fprintf(figures, "%s: only %d of %d other players came into the game\n", path, otherplayers(), PLAYERS);
        // The players' first lines and positions arrive.
        frameuntil([] { return parts[PART_TEXT]->count() > 0; }, 10);
        benchpath(path);
        ClientSystem::doDisconnect();
    }

    void session(const char *path)
    {
        char dir[] = "/tmp/korvex-framebench-XXXXXX";
        if(!mkdtemp(dir)) return;
        std::string home = std::string(dir) + "/";
        play(path, home);
        if(system(("rm -rf '" + home + "'").c_str())) {}
    }
}

int main()
{
    // The client's console lines (the players' chat among them) go to
    // standard output; the figures go to the copy of it made here, the
    // rest nowhere (unless BENCHLOG is set).
    int copy = dup(1);
    if(copy < 0 || (!getenv("BENCHLOG") && !freopen("/dev/null", "w", stdout))) return 1;
    figures = fdopen(copy, "w");
    return glpaths::main(W, H, [](const char *path) {
        session(path);
        fflush(figures);
    });
}
