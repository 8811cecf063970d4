// Sound through SDL_mixer on SDL's dummy audio driver: samples found in the
// home directory's data/sounds, channels freed by the mixer's thread, the
// limits on what plays, the mix of volume and pan, and music.
#include "clienttest.h"
#include "console.h"
#include "sound.h"
#include "startup.h"

#include "SDL.h"
#include "SDL_mixer.h"
#include "localplayer.h"
#include "kx_lua.h"

#include <cstdint>

namespace
{
    // A 16-bit stereo PCM file of the given length, a quiet square wave.
    void writewav(const std::string &file, int millis)
    {
        const int rate = 22050, channels = 2, frames = rate * millis / 1000;
        std::string data;
        for(int i = 0; i < frames * channels; i++)
        {
            int16_t v = (i / 40) % 2 ? 3000 : -3000;
            data.append((const char *)&v, 2);
        }
        auto u32 = [](uint32_t v) { return std::string((const char *)&v, 4); };
        auto u16 = [](uint16_t v) { return std::string((const char *)&v, 2); };
        std::string wav = "RIFF" + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(channels) +
                          u32(rate) + u32(rate * channels * 2) + u16(channels * 2) + u16(16) + "data" + u32(data.size()) + data;
        testsupport::writefile(file, wav);
    }

    struct Sound : ::testing::Test
    {
        testsupport::tempdir home;
        std::string savedhome = homedir;
        int savedburst = maxsoundsatonce, savedradius = maxsoundradius;
        dynent camera;

        void SetUp() override
        {
            clienttest::freshscripts();
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
            sethomedir(home.path.c_str());
            shell("mkdir -p '" + home.path + "/data/sounds'");
            writewav(home.file("data/sounds/beep.wav"), 300);
            camera1 = &camera;
            maxsoundsatonce = 0;
            initsound();
            ASSERT_FALSE(nosound);
        }

        void TearDown() override
        {
            clear_sound();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            camera1 = nullptr;
            maxsoundsatonce = savedburst;
            maxsoundradius = savedradius;
            copystring(homedir, savedhome.c_str());
        }

        static void shell(const std::string &cmd) { testsupport::shell(cmd); }
    };

    bool waitfor(const std::function<bool()> &done, int millis = 3000)
    {
        for(int waited = 0; waited < millis; waited += 10)
        {
            if(done()) return true;
            SDL_Delay(10);
        }
        return done();
    }
}

TEST_F(Sound, ARegisteredSamplePlaysAndTheMixerFreesItsChannel)
{
    int id = preload_sound("beep", 0);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(preload_sound("beep", 0), 0);
    EXPECT_EQ(getsoundid("beep", 0), 0);

    EXPECT_EQ(playsound(id), 0);
    // While the first plays, the next sound takes another channel.
    EXPECT_EQ(playsound(id), 1);
    // Once both have finished on the audio thread, channel 0 is free again.
    EXPECT_TRUE(waitfor([&] { return !stopsound(id, 0) && !stopsound(id, 1); }));
    EXPECT_EQ(playsound(id), 0);
}

// Peers name a sound by its slot; the channels it happens to play on are
// their own business.
TEST_F(Sound, StoppingAGameSoundHaltsEveryChannelOfItsSlotOnly)
{
    writewav(home.file("data/sounds/long.wav"), 2000);
    int beep = preload_sound("beep", 0), tone = preload_sound("long", 0);
    ASSERT_EQ(beep, 0);
    ASSERT_EQ(tone, 1);
    int first = playsound(tone), other = playsound(beep), second = playsound(tone);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(other, 1);
    ASSERT_EQ(second, 2);

    stopgamesound(tone);
    EXPECT_FALSE(stopsound(tone, first));
    EXPECT_FALSE(stopsound(tone, second));
    EXPECT_TRUE(stopsound(beep, other)) << "another slot's channel keeps playing";
}

TEST_F(Sound, AMissingSampleIsReportedAndStaysRegistered)
{
    EXPECT_EQ(preload_sound("nothere", 0), -1);
    EXPECT_TRUE(clienttest::consolehas("failed to load sample: data\\sounds\\nothere.ogg"));
    int id = getsoundid("nothere", 0);
    ASSERT_GE(id, 0);

    clearconsole();
    EXPECT_EQ(playsound(id), -1);
    EXPECT_TRUE(clienttest::consolehas("failed to load sample"));
    EXPECT_EQ(playsound(99), -1);
    EXPECT_TRUE(clienttest::consolehas("unregistered sound: 99"));
    EXPECT_EQ(preload_sound("", 0), -1);
}

TEST_F(Sound, NamesStayInTheSoundFolderAndSlotsAreBounded)
{
    for(const char *name : { "../beep", "/etc/passwd", "a/../../b", "..\\x", "C:\\x" })
    {
        clearconsole();
        EXPECT_EQ(playsoundname(name), -1) << name;
        EXPECT_TRUE(clienttest::consolehas("invalid sound name")) << name;
        EXPECT_EQ(getsoundid(name, 0), -1) << name;
    }
    EXPECT_EQ(playsoundname(std::string(300, 'a').c_str()), -1);

    // Names that arrive from other players make slots; there is a ceiling.
    clear_sound();
    for(int i = 0; i < 1100; i++) playsoundname(("peer" + std::to_string(i)).c_str());
    EXPECT_GE(getsoundid("peer1000", 0), 0);
    EXPECT_EQ(getsoundid("peer1050", 0), -1);
    EXPECT_TRUE(clienttest::consolehas("too many sounds"));
}

TEST_F(Sound, VolumeFallsOffAndPanFollowsTheCameraYaw)
{
    maxsoundradius = 340;
    struct mixcase { const char *what; bool hasloc; vec loc; int slotvol, volume, pan; };
    const mixcase cases[] =
    {
        { "no position, slot 100", false, vec(0, 0, 0), 100, 50, 127 },
        { "no position, slot 255", false, vec(0, 0, 0), 255, 128, 127 },
        { "half the radius", true, vec(0, 170, 0), 255, 64, 127 },
        { "beyond the radius", true, vec(0, 1000, 0), 255, 0, 127 },
        { "to the +x side", true, vec(10, 0, 0), 255, 124, 0 },
        { "to the -x side", true, vec(-10, 0, 0), 255, 124, 255 },
    };
    for(const mixcase &c : cases)
    {
        int volume, pan;
        soundmix(c.hasloc ? &c.loc : nullptr, nullptr, 0, c.slotvol, volume, pan);
        EXPECT_EQ(volume, c.volume) << c.what;
        EXPECT_EQ(pan, c.pan) << c.what;
    }

    // A map sound entity plays its core of size attr3 at full volume.
    extentity e;
    e.o = vec(0, 150, 0);
    e.attr2 = 200;
    e.attr3 = 100;
    int volume, pan;
    soundmix(&e.o, &e, 0, 255, volume, pan);
    EXPECT_EQ(volume, 64);

    camera.yaw = 90;
    vec ahead(-10, 0, 0);
    soundmix(&ahead, nullptr, 0, 255, volume, pan);
    EXPECT_EQ(pan, 127);
    camera.yaw = 0;
}

TEST_F(Sound, VolumesFromScriptsAndMapsStayInTheSlotRange)
{
    // Slot volumes arrive from scripts, map entities and peers; the mixer
    // volume they give stays 0..128 whatever they ask for.
    struct volumecase { const char *what; int registered, played, mixer; };
    const volumecase cases[] =
    {
        { "far above the range", 100000, 0, 128 },
        { "negative when played", 0, -100, 50 },
        { "negative when registered", -100, 0, 50 },
        { "just above the range", 256, 0, 128 },
    };
    for(const volumecase &c : cases)
    {
        clear_sound();
        initsound();
        int id = preload_sound("beep", c.registered);
        ASSERT_GE(id, 0) << c.what;
        int chan = playsound(id, nullptr, nullptr, 0, 0, -1, 0, -1, c.played);
        ASSERT_GE(chan, 0) << c.what;
        EXPECT_EQ(Mix_Volume(chan, -1), c.mixer) << c.what;
    }
}

TEST_F(Sound, BurstsAreLimitedButHeldChannelsNever)
{
    int id = preload_sound("beep", 0);
    maxsoundsatonce = 5;
    totalmillis = 12345;
    int first = playsound(id);
    for(int i = 0; i < 4; i++) EXPECT_GE(playsound(id), 0);
    EXPECT_EQ(playsound(id), -1);
    EXPECT_EQ(playsound(id, nullptr, nullptr, 0, 0, first), first);
    totalmillis++;
    EXPECT_GE(playsound(id), 0);
}

TEST_F(Sound, FarSoundsAreRefusedAndStopTheirChannel)
{
    int id = preload_sound("beep", 0);
    maxsoundradius = 340;
    vec near(100, 0, 0), far(600, 0, 0);
    int chan = playsound(id, &near, nullptr, -1);
    ASSERT_GE(chan, 0);
    EXPECT_EQ(playsound(id, &far, nullptr, -1, 0, chan), -1);
    EXPECT_FALSE(stopsound(id, chan));
}

TEST_F(Sound, MusicRunsItsCommandOnceWhenItEnds)
{
    writewav(home.file("data/tune.wav"), 100);
    int top = lua::engine.gettop();
    startmusic("tune.wav", "music_done = (music_done or 0) + 1");
    ASSERT_EQ(lua::engine.gettop(), top + 1);
    EXPECT_TRUE(lua::engine.get<bool>(-1));
    lua::engine.popto(top);

    EXPECT_TRUE(waitfor([] { updatesounds(); return clienttest::eval("return music_done") == "1"; }));
    for(int i = 0; i < 10; i++) updatesounds();
    EXPECT_EQ(clienttest::eval("return music_done"), "1");

    startmusic("nothere.ogg", nullptr);
    EXPECT_FALSE(lua::engine.get<bool>(-1));
    lua::engine.popto(top);
    EXPECT_TRUE(clienttest::consolehas("could not play music: data\\nothere.ogg"));

    // A track is named inside the data tree, never beside it.
    writewav(home.file("outside.wav"), 100);
    startmusic("../outside.wav", nullptr);
    EXPECT_FALSE(lua::engine.get<bool>(-1));
    lua::engine.popto(top);
}

// CAPI.music's command calls sound.music_callback when the track ends, long
// after the script that started it: a map that put there the program's
// copy of a withheld binding (which a user's script left in a table) gets
// it refused, as in any hook.
TEST_F(Sound, TheMusicCallbackAMapSetRunsWithTheMapsRights)
{
    writewav(home.file("data/tune.wav"), 100);
    clienttest::eval("users_writecfg = CAPI.writecfg");
    shell("mkdir -p '" + home.path + "/data/base/tuned'");
    testsupport::writefile(home.file("data/base/tuned/map.lua"), "sound.music_callback = users_writecfg CAPI.music('tune.wav')\n");
    std::string log = capturestdout([&] {
        ASSERT_TRUE(lua::runmapscript(home.file("data/base/tuned/map.lua").c_str(), "base/tuned.tar.gz"));
        waitfor([] { updatesounds(); return clienttest::consolehas("writecfg is not available to map scripts"); });
    });
    EXPECT_TRUE(clienttest::consolehas("writecfg is not available to map scripts")) << log;
    EXPECT_FALSE(testsupport::fileexists(home.file("config.lua")));
}

TEST_F(Sound, TheConfigurationChangeIsNoticedAndResetApplies)
{
    int id = preload_sound("beep", 0);
    int saved = logger::current_level;
    logger::current_level = logger::DEBUG;
    std::string out = capturestdout([] { clienttest::eval("CAPI.setvar('soundfreq', 44100)"); });
    logger::current_level = saved;
    EXPECT_NE(out.find("pending change: sound configuration"), std::string::npos) << out;

    resetsound();
    ASSERT_FALSE(nosound);
    // Slots keep their numbers; samples load again on the new device.
    EXPECT_EQ(getsoundid("beep", 0), id);
    EXPECT_EQ(playsound(id), 0);
    clienttest::eval("CAPI.setvar('soundfreq', 22050)");
}
