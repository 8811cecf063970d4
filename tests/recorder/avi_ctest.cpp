// The AVI writer on its own, its files judged by a RIFF reader of the
// test's own and by ffprobe: the stream layout of the headers, repeated
// frames as empty chunks counted in every length, sound interleaved with
// repeats and padded to even sizes and its length in samples, sound formats
// in their stored form, the continuation files and their names, and a full
// disk, which leaves no file that looks finished.
#include "aviread.h"
#include "fulldisk.h"
#include "movieavi.h"
#include "moviemessages.h"
#include "stdoutcapture.h"

#include "SDL_mixer.h"

#include <gtest/gtest.h>

namespace
{
    struct aviwrite : ::testing::Test
    {
        testsupport::tempdir home;
        string savedhome;

        void SetUp() override
        {
            copystring(savedhome, homedir);
            sethomedir(home.path.c_str());
        }

        void TearDown() override
        {
            capturestdout([] { flushmoviemessages(); });
            copystring(homedir, savedhome);
        }

        static std::vector<uchar> colour(uint w, uint h, uchar b, uchar g, uchar r)
        {
            std::vector<uchar> px(size_t(w) * h * 4);
            for(size_t i = 0; i < px.size(); i += 4)
            {
                px[i] = b;
                px[i + 1] = g;
                px[i + 2] = r;
                px[i + 3] = 255;
            }
            return px;
        }

        static void withsound(aviwriter &w, int freq, int channels, ushort format)
        {
            w.soundfrequency = freq;
            w.soundchannels = channels;
            w.soundformat = format;
        }
    };

    TEST_F(aviwrite, avideoonlymovieanditsheaders)
    {
        std::vector<uchar> grey = colour(320, 240, 128, 128, 128);
        {
            aviwriter w("clip", 320, 240, 24, false);
            ASSERT_TRUE(w.open());
            for(uint f = 0; f < 3; f++) ASSERT_TRUE(w.writevideoframe(grey.data(), 320, 240, VID_RGB, f));
            ASSERT_TRUE(w.close());
        }
        // A name without a dot gets ".avi".
        aviread::file a(home.file("clip.avi"));
        ASSERT_TRUE(a.ok);
        const aviread::chunk *avih = a.find({ "hdrl", "avih" });
        ASSERT_NE(avih, nullptr);
        EXPECT_EQ(avih->size, 56u);
        EXPECT_EQ(a.field32(avih, 0), 41666u);
        EXPECT_EQ(a.field32(avih, 12), 0x30u);
        EXPECT_EQ(a.field32(avih, 16), 3u);
        EXPECT_EQ(a.field32(avih, 24), 1u);
        EXPECT_EQ(a.field32(avih, 32), 320u);
        EXPECT_EQ(a.field32(avih, 36), 240u);
        EXPECT_EQ(a.stream(1), nullptr);
        const aviread::chunk *strh = aviread::file::child(a.stream(0), "strh"), *strf = aviread::file::child(a.stream(0), "strf");
        ASSERT_TRUE(strh && strf);
        EXPECT_EQ(a.bytes.substr(strh->at, 8), "vidsI420");
        EXPECT_EQ(a.field32(strh, 24), 24u);          // rate
        EXPECT_EQ(a.field32(strh, 32), 3u);           // length
        EXPECT_EQ(a.field32(strh, 36), 115200u);      // suggested buffer
        EXPECT_EQ(a.field16(strh, 52), 320u);
        EXPECT_EQ(a.field16(strh, 54), 240u);
        EXPECT_EQ(strf->size, 40u);
        EXPECT_EQ(a.field16(strf, 12), 3u);
        EXPECT_EQ(a.field16(strf, 14), 12u);
        EXPECT_EQ(a.bytes.substr(strf->at + 16, 4), "I420");
        const aviread::chunk *isft = a.find({ "hdrl", "INFO", "ISFT" });
        ASSERT_NE(isft, nullptr);
        EXPECT_EQ(a.bytes.substr(isft->at, isft->size), std::string("Drovik 2: Mekelbrand", 21));
        std::vector<aviread::file::entry> idx = a.index();
        ASSERT_EQ(idx.size(), 3u);
        EXPECT_EQ(idx[0].offset, 4u);
        for(const auto &e : idx)
        {
            EXPECT_EQ(e.code, "00dc");
            EXPECT_EQ(e.flags, 0x10u);
            EXPECT_EQ(e.size, 115200u);
            EXPECT_EQ(a.bytes.substr(a.movibase() + e.offset, 4), "00dc");
            EXPECT_EQ(aviread::u32(a.bytes, a.movibase() + e.offset + 4), 115200u);
        }
        int status;
        std::map<std::string, std::string> p = aviread::probe(home.file("clip.avi"), status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(aviread::layout(p, 0), "rawvideo I420 yuv420p 320x240 24/1");
        EXPECT_EQ(aviread::layout(p, 1), "");
        EXPECT_FALSE(testsupport::fileexists(home.file("clip.avi.tmp")));
    }

    // A first frame numbered 3 is entered four times and stored once, the
    // frames it is behind after it as empty chunks; later, frame 6 comes
    // two frames late, which show the frame before it. Every length of the
    // file and ffprobe count 7 frames, 7/24 of a second.
    TEST_F(aviwrite, aframebehindisrepeatedbyemptychunks)
    {
        std::vector<uchar> grey = colour(64, 48, 90, 90, 90);
        {
            aviwriter w("late.avi", 64, 48, 24, false);
            ASSERT_TRUE(w.open());
            ASSERT_TRUE(w.writevideoframe(grey.data(), 64, 48, VID_RGB, 3));
            // A frame before the writer's count is not written.
            ASSERT_TRUE(w.writevideoframe(grey.data(), 64, 48, VID_RGB, 2));
            EXPECT_EQ(w.videoframes, 4u);
            ASSERT_TRUE(w.writevideoframe(grey.data(), 64, 48, VID_RGB, 6));
            EXPECT_EQ(w.videoframes, 7u);
            EXPECT_EQ(w.physvideoframes, 2u);
        }
        aviread::file a(home.file("late.avi"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.field32(a.find({ "hdrl", "avih" }), 16), 7u);
        EXPECT_EQ(a.field32(aviread::file::child(a.stream(0), "strh"), 32), 7u);
        std::vector<aviread::file::entry> idx = a.index();
        ASSERT_EQ(idx.size(), 7u);
        const uint32_t sizes[7] = { 4608, 0, 0, 0, 0, 0, 4608 };
        for(size_t i = 0; i < idx.size(); i++)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(idx[i].size, sizes[i]);
            if(i) EXPECT_GT(idx[i].offset, idx[i - 1].offset);
            EXPECT_EQ(a.bytes.substr(a.movibase() + idx[i].offset, 4), "00dc");
            EXPECT_EQ(aviread::u32(a.bytes, a.movibase() + idx[i].offset + 4), idx[i].size);
        }
        aviread::length video = aviread::probelength(home.file("late.avi"), "v");
        EXPECT_EQ(video.frames, 7);
        EXPECT_NEAR(video.duration, 7 / 24.0, 0.001);
        EXPECT_NEAR(video.end, 7 / 24.0, 0.001) << "the last frame is shown for its time";
        testsupport::runresult decode = testsupport::shell("ffmpeg -v error -i '" + home.file("late.avi") + "' -f null - 2>&1");
        EXPECT_EQ(decode.status, 0) << decode.output;
        EXPECT_TRUE(decode.output.empty()) << decode.output;
    }

    // 44100 Hz stereo 16-bit: the sound stream's headers; four sound chunks,
    // the second of odd size, then a frame three times: sound, video,
    // sound, video, sound, video, sound in the index, and each entry's
    // offset on its own chunk, the pad byte counted.
    TEST_F(aviwrite, soundisinterleavedwithrepeatsandpadded)
    {
        std::vector<uchar> grey = colour(32, 32, 60, 60, 60);
        std::vector<uchar> mix(4000, 7);
        {
            aviwriter w("talk.avi", 32, 32, 24, false);
            withsound(w, 44100, 2, AUDIO_S16LSB);
            ASSERT_TRUE(w.open());
            ASSERT_TRUE(w.writevideoframe(grey.data(), 32, 32, VID_RGB, 0));
            uint sizes[4] = { 400, 401, 400, 400 };
            for(uint s : sizes) ASSERT_TRUE(w.writesound(mix.data(), s, 1));
            ASSERT_TRUE(w.writevideoframe(grey.data(), 32, 32, VID_RGB, 3));
        }
        aviread::file a(home.file("talk.avi"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.field32(a.find({ "hdrl", "avih" }), 24), 2u);
        const aviread::chunk *strh = aviread::file::child(a.stream(1), "strh"), *strf = aviread::file::child(a.stream(1), "strf");
        ASSERT_TRUE(strh && strf);
        EXPECT_EQ(a.bytes.substr(strh->at, 4), "auds");
        EXPECT_EQ(a.field32(strh, 4), 1u);
        EXPECT_EQ(a.field32(strh, 24), 44100u);
        EXPECT_EQ(a.field32(strh, 32), 400u);     // length: the samples, 1601 bytes of 4
        EXPECT_EQ(a.field32(strh, 36), 88200u);
        EXPECT_EQ(a.field32(strh, 44), 4u);
        EXPECT_EQ(strf->size, 18u);
        EXPECT_EQ(a.field16(strf, 0), 1u);
        EXPECT_EQ(a.field16(strf, 2), 2u);
        EXPECT_EQ(a.field32(strf, 8), 176400u);
        EXPECT_EQ(a.field16(strf, 12), 4u);
        EXPECT_EQ(a.field16(strf, 14), 16u);
        std::vector<aviread::file::entry> idx = a.index();
        std::string order;
        for(const auto &e : idx) order += e.code == "00dc" ? (e.size ? 'V' : 'v') : 'S';
        EXPECT_EQ(order, "VSvSvSVS") << "the two frames behind, then the new one";
        EXPECT_EQ(a.field32(aviread::file::child(a.stream(0), "strh"), 32), 4u);
        for(const auto &e : idx)
        {
            EXPECT_EQ(a.bytes.substr(a.movibase() + e.offset, 4), e.code);
            EXPECT_EQ(aviread::u32(a.bytes, a.movibase() + e.offset + 4), e.size);
        }
        int status;
        std::map<std::string, std::string> p = aviread::probe(home.file("talk.avi"), status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(aviread::layout(p, 1), "pcm_s16le 44100 2");
        EXPECT_EQ(aviread::probelength(home.file("talk.avi"), "v").frames, 4);
        aviread::length sound = aviread::probelength(home.file("talk.avi"), "a");
        EXPECT_EQ(sound.frames, 400);
        EXPECT_NEAR(sound.end, 400 / 44100.0, 0.0001);
    }

    // Every sample format the mixer may report is stored as signed 16-bit
    // little-endian or unsigned 8-bit.
    TEST_F(aviwrite, soundisstoredinoneformpersamplesize)
    {
        struct
        {
            ushort format;
            std::vector<uchar> in, stored;
        } cases[] = {
            { AUDIO_S16LSB, { 0x34, 0x12 }, { 0x34, 0x12 } },
            { AUDIO_U16LSB, { 0x34, 0x12 }, { 0x34, 0x92 } },
            { AUDIO_S16MSB, { 0x12, 0x34 }, { 0x34, 0x12 } },
            { AUDIO_U16MSB, { 0x12, 0x34 }, { 0x34, 0x92 } },
            { AUDIO_U8, { 0x10, 0xF0 }, { 0x10, 0xF0 } },
            { AUDIO_S8, { 0x10, 0xF0 }, { 0x90, 0x70 } },
        };
        for(auto &c : cases)
        {
            SCOPED_TRACE(c.format);
            {
                aviwriter w("fmt.avi", 16, 16, 10, false);
                withsound(w, 8000, 1, c.format);
                ASSERT_TRUE(w.open());
                std::vector<uchar> data = c.in;
                ASSERT_TRUE(w.writesound(data.data(), uint(data.size()), 0));
            }
            aviread::file a(home.file("fmt.avi"));
            ASSERT_TRUE(a.ok);
            std::vector<aviread::file::entry> idx = a.index();
            ASSERT_EQ(idx.size(), 1u);
            EXPECT_EQ(a.bytes.substr(a.movibase() + idx[0].offset + 8, 2), std::string(c.stored.begin(), c.stored.end()));
            int bits = c.format == AUDIO_U8 || c.format == AUDIO_S8 ? 8 : 16;
            EXPECT_EQ(a.field16(aviread::file::child(a.stream(1), "strf"), 14), bits);
        }
    }

    // Near the size limit the movie goes on in numbered files: the first
    // becomes clip_000.avi, the next clip_001.avi and on; each is whole.
    TEST_F(aviwrite, alongmoviecontinuesinnumberedfiles)
    {
        std::vector<uchar> grey = colour(64, 48, 100, 100, 100);
        uint framesize = 64 * 48 * 3 / 2;
        {
            aviwriter w("clip.avi", 64, 48, 10, false);
            w.maxfilesize = 1000 + 3 * (framesize + 8);
            ASSERT_TRUE(w.open());
            for(uint f = 0; f < 8; f++) ASSERT_TRUE(w.writevideoframe(grey.data(), 64, 48, VID_RGB, f));
            EXPECT_EQ(w.filesequence, 3u);
            ASSERT_TRUE(w.close());
        }
        std::string out = capturestdout([] { flushmoviemessages(); });
        EXPECT_NE(out.find("movie now recording to multiple: clip_XXX.avi files"), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileexists(home.file("clip.avi")));
        int frames = 0;
        for(const char *name : { "clip_000.avi", "clip_001.avi", "clip_002.avi" })
        {
            SCOPED_TRACE(name);
            aviread::file a(home.file(name));
            ASSERT_TRUE(a.ok);
            frames += int(a.index().size());
            int status;
            aviread::probe(home.file(name), status);
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(testsupport::fileexists(home.file(std::string(name) + ".tmp")));
        }
        EXPECT_EQ(frames, 8);
        EXPECT_FALSE(testsupport::fileexists(home.file("clip_003.avi")));
    }

    // At most 999 files: the frame that would need a thousandth fails.
    TEST_F(aviwrite, athousandthfileisrefused)
    {
        std::vector<uchar> grey = colour(16, 16, 100, 100, 100);
        aviwriter w("many.avi", 16, 16, 10, false);
        w.maxfilesize = 1;
        ASSERT_TRUE(w.open());
        uint f = 0;
        while(f < 1200 && w.writevideoframe(grey.data(), 16, 16, VID_RGB, f)) f++;
        EXPECT_EQ(f, 998u);
        EXPECT_TRUE(testsupport::fileexists(home.file("many_998.avi")));
        EXPECT_FALSE(testsupport::fileexists(home.file("many_999.avi")));
    }

    // A file-size limit plays a full disk: cut anywhere, no movie file is
    // left behind, an older one of the name stays, and the writer says so.
    TEST_F(aviwrite, afulldiskleavesnofinishedlookingfile)
    {
        fulldisk::keepsoldfile(home.file("clip.avi"), [] {
            {
                std::vector<uchar> grey = colour(64, 48, 100, 100, 100);
                aviwriter w("clip.avi", 64, 48, 10, false);
                withsound(w, 8000, 1, AUDIO_S16LSB);
                std::vector<uchar> mix(800, 3);
                if(w.open())
                    for(uint f = 0; f < 4; f++)
                        if(!w.writesound(mix.data(), uint(mix.size()), f) || !w.writevideoframe(grey.data(), 64, 48, VID_RGB, f)) break;
            }
            flushmoviemessages();
        }, "could not write movie file");
    }
}
