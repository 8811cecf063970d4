// The real client program records a movie under the test's X server with
// SDL's dummy audio: the script function movie starts it, a key bind stops
// it, the window shows the recording indicator in its corner, and
// ffprobe reads the file with the movie's stream layout (24 frames
// a second at 320 x 240 in I420, the mixer's 16-bit stereo sound, or none
// with moviesound off) on both render paths, as long as the console says:
// the frames it counts, repeats included, and the sound the file holds. A
// recording that cannot go on (a full disk, a rate too high to keep) stops
// with its reason.
#include "aviread.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace
{
    std::string script(const testsupport::tempdir &dir, const std::string &name, const std::string &body)
    {
        std::string file = dir.file(name);
        testsupport::writefile(file, body + "\n");
        return file;
    }

    const char *const START =
        "CAPI.movie('clip.avi')\n"
        "CAPI.movie('other.avi')\n"
        "CAPI.movie('../outside.avi')\n"
        "CAPI.bind('F12', 0, 'CAPI.movie() CAPI.quit()')";

    // Of the grey bytes a command prints (od's numbers), how many there are
    // and how many are bright.
    int brightbytes(const std::string &command, int &all)
    {
        testsupport::runresult r = testsupport::shell(command + " | od -An -v -tu1");
        int bright = 0;
        all = 0;
        std::istringstream in(r.output);
        for(int v; in >> v; all++) if(v > 150) bright++;
        return bright;
    }

    // The bright pixels of the window's lower right corner, where the
    // recording indicator is drawn over the picture.
    int indicatorpixels()
    {
        int all;
        return brightbytes("import -window \"$(xdotool search --name Korvex | head -n 1)\" png:- | "
                           "convert - -gravity SouthEast -crop 120x24+0+0 +repage -colorspace gray -depth 8 gray:-", all);
    }

    // Starts the client with the movie running, lets it record, presses
    // F12; its output. indicator: the bright pixels of the indicator's
    // corner just before.
    std::string record(const std::vector<std::string> &argv, int seconds, int *indicator = nullptr)
    {
        testsupport::running client(argv, KORVEX_SOURCE_DIR);
        EXPECT_TRUE(client.waitfor("movie recording to: ", 60)) << client.output;
        sleep(seconds);
        testsupport::runresult found = testsupport::shell("timeout 30 xdotool search --sync --name Korvex");
        if(indicator) *indicator = indicatorpixels();
        testsupport::runresult key = testsupport::shell("xdotool key F12");
        EXPECT_EQ(found.status, 0) << found.output;
        EXPECT_EQ(key.status, 0) << key.output;
        EXPECT_EQ(client.wait(60), 0) << client.output;
        return client.output;
    }

    // The share of pixels of the frame at one second that are bright: the
    // title and the console's text on the dark background.
    double brightshare(const std::string &movie)
    {
        int all;
        int bright = brightbytes("ffmpeg -v error -ss 1 -i '" + movie + "' -frames:v 1 -f rawvideo -pix_fmt gray -", all);
        return all == 320 * 240 ? double(bright) / all : -1;
    }
}

// The frames the console says the movie holds, or -1.
static long haltedframes(const std::string &out)
{
    const std::string said = "movie recording halted: stopped, ";
    size_t at = out.find(said);
    return at == std::string::npos ? -1 : std::atol(out.c_str() + at + said.size());
}

TEST(MovieProgram, RecordsAMovieThatFfprobeReads)
{
    struct { const char *name, *init, *start; bool sound; } paths[] = {
        { "fixed-function", "CAPI.setvar('shaders', 0)", "", true },
        { "shaders, without sound", "CAPI.setvar('shaders', 1)", "CAPI.setvar('moviesound', 0)\n", false },
    };
    for(auto &path : paths)
    {
        SCOPED_TRACE(path.name);
        testsupport::tempdir home, scripts;
        int indicator = 0;
        std::string out = record({ KORVEX_CLIENT_BIN, "-q" + home.path, "-r" + script(scripts, "init.lua", path.init),
                                   "-x" + script(scripts, "start.lua", path.start + std::string(START)) }, 2, &indicator);
        EXPECT_NE(out.find(std::string("movie recording to: clip.avi 320x240 @ 24fps") + (path.sound ? " + sound\n" : "\n")),
                  std::string::npos) << out;
        long frames = haltedframes(out);
        EXPECT_GE(frames, 24) << out;
        EXPECT_GT(indicator, 20) << "the recording indicator in the window's corner";
        EXPECT_NE(out.find("refusing to write outside the home directory: ../outside.avi"), std::string::npos) << out;
        // A movie asked for while one records is not started.
        EXPECT_FALSE(testsupport::fileexists(home.file("other.avi")));
        EXPECT_FALSE(testsupport::fileexists(home.file("clip.avi.tmp")));

        std::string movie = home.file("clip.avi");
        int status;
        std::map<std::string, std::string> p = aviread::probe(movie, status);
        ASSERT_EQ(status, 0) << "ffprobe could not read the movie";
        EXPECT_EQ(aviread::layout(p, 0), "rawvideo I420 yuv420p 320x240 24/1");
        EXPECT_EQ(aviread::layout(p, 1), path.sound ? "pcm_s16le 22050 2" : "");
        // The whole file decodes, and its pictures are the window's.
        testsupport::runresult decode = testsupport::shell("ffmpeg -v error -i '" + movie + "' -f null - 2>&1");
        EXPECT_EQ(decode.status, 0) << decode.output;
        EXPECT_TRUE(decode.output.empty()) << decode.output;
        double share = brightshare(movie);
        EXPECT_GT(share, 0.01);
        EXPECT_LT(share, 0.5);
        // Every length is what the console said and the file holds.
        aviread::file a(movie);
        ASSERT_TRUE(a.ok);
        long video = 0, soundbytes = 0;
        for(const auto &e : a.index())
        {
            if(e.code == "01wb") soundbytes += e.size;
            else video++;
        }
        EXPECT_EQ(video, frames);
        EXPECT_EQ(long(a.field32(a.find({ "hdrl", "avih" }), 16)), frames);
        aviread::length v = aviread::probelength(movie, "v"), s = aviread::probelength(movie, "a");
        EXPECT_EQ(v.frames, frames);
        EXPECT_NEAR(v.duration, frames / 24.0, 0.001);
        EXPECT_NEAR(v.end, frames / 24.0, 0.001);
        if(!path.sound)
        {
            EXPECT_EQ(s.frames, -1) << "no sound stream";
            continue;
        }
        EXPECT_GT(soundbytes, 0);
        EXPECT_EQ(s.frames, soundbytes / 4);
        EXPECT_NEAR(s.end, soundbytes / 4 / 22050.0, 0.001);
        EXPECT_LT(fabs(s.end - v.end), 1.0) << "the sound goes along with the pictures";
    }
}

// A recording that cannot go on stops by itself with its reason: a full
// disk (a file-size limit of 150 KB, less than two frames of the movie)
// leaves no movie file and says which it could not write; a rate the
// program cannot keep, where not one frame may be dropped, ends a movie
// that is whole.
TEST(MovieProgram, ARecordingThatCannotGoOnStopsWithItsReason)
{
    struct
    {
        const char *what, *limit, *init, *reason;
        const char *layout;     // of the movie kept, null when none is
    } cases[] = {
        { "a full disk", "ulimit -f 300 && trap '' XFSZ && ", "", "file error", nullptr },
        // An odd size is raised to the next even one.
        { "too slow", "", "CAPI.setvar('moviefps', 1000) CAPI.setvar('movieminquality', 1) "
                                "CAPI.setvar('moview', 321) CAPI.setvar('movieh', 241)", "computer too slow",
          "rawvideo I420 yuv420p 322x242 1000/1" },
    };
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::tempdir home, scripts;
        // sh counts the file-size limit in blocks of 512 bytes.
        std::string command = std::string(c.limit) + "exec " + KORVEX_CLIENT_BIN + " -q" + home.path + " -r" +
                              script(scripts, "init.lua", c.init) + " -x" + script(scripts, "start.lua", START);
        std::string out = record({ "sh", "-c", command }, 2);
        EXPECT_NE(out.find(std::string("movie recording halted: ") + c.reason + ", "), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileexists(home.file("clip.avi.tmp")));
        EXPECT_EQ(testsupport::fileexists(home.file("clip.avi")), c.layout != nullptr);
        if(!c.layout)
        {
            EXPECT_NE(out.find("could not write movie file "), std::string::npos) << out;
            continue;
        }
        int status;
        std::map<std::string, std::string> p = aviread::probe(home.file("clip.avi"), status);
        EXPECT_EQ(status, 0) << "ffprobe could not read the movie";
        EXPECT_EQ(aviread::layout(p, 0), c.layout);
    }
}
