// The movie recorder: the main thread captures a frame at each buffer swap
// when the movie clock says one is due; an encoder thread turns it into
// planar YUV and writes it with the sound the mixer's audio thread hands
// over, repeating frames to keep the video in step with real time. Dropped
// frames are counted over the last videofps frames; too many of them, or a
// file that cannot be written, stop the recording.
//
// The state only ever moves away from REC_OK, whichever of the three
// threads moves it; each acts on the first other value it sees. The
// encoder and the audio thread print nothing and look up no names: their
// messages wait in a queue for the main thread, and the files' names were
// resolved when the writer was made.
#include "recorder.h"
#include "movie.h"
#include "movieavi.h"
#include "moviemessages.h"
#include "movievars.h"
#include "frame.h"
#include "iengine.h"
#include "sound.h"
#include "video.h"

#include "SDL.h"
#include "SDL_mixer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

int &dbgmovie = *var::regivar("dbgmovie", 0, 0, 1, nullptr, nullptr, 0, __FILE__, __LINE__);
int &movieaccelblit = *var::regivar("movieaccelblit", 0, 0, 1, nullptr, nullptr, 0, __FILE__, __LINE__);
int &movieaccelyuv = *var::regivar("movieaccelyuv", 0, 1, 1, nullptr, nullptr, 0, __FILE__, __LINE__);
int &movieaccel = *var::regivar("movieaccel", 0, 1, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &moviesync = *var::regivar("moviesync", 0, 0, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
float &movieminquality = *var::regfvar("movieminquality", 0, 0, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &moview = *var::regivar("moview", 0, 320, 10000, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &movieh = *var::regivar("movieh", 0, 240, 10000, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &moviefps = *var::regivar("moviefps", 1, 24, 1000, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &moviesound = *var::regivar("moviesound", 0, 1, 1, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);

namespace recorder
{
    enum { REC_OK = 0, REC_USERHALT, REC_TOOSLOW, REC_FILERROR };
    static const char *const statenames[] = { "ok", "stopped", "computer too slow", "file error" };

    enum { MAXVIDEOBUFFERS = 2, MAXSOUNDBUFFERS = 128, MAXSTATS = 1000 };

    struct soundbuffer
    {
        uchar *sound;
        uint size, maxsize, frame;
    };

    static aviwriter *file = nullptr;
    static std::atomic<int> state(REC_OK);
    static queue<videobuffer, MAXVIDEOBUFFERS> videobuffers;
    static queue<soundbuffer, MAXSOUNDBUFFERS> soundbuffers;
    static std::mutex videolock, soundlock;
    static std::condition_variable shouldencode, shouldread;
    static std::thread thread;
    static int starttime = 0, lastframe = -1;
    static int stats[MAXSTATS], statsindex = 0;
    static std::atomic<int> dps(0);
    // The movie clock less SDL's ticks, as the main thread last saw it: the
    // audio thread reads the clock through it, touching nothing of the
    // main thread's.
    static std::atomic<int> clockoffset(0);

    static void setstate(int to)
    {
        int ok = REC_OK;
        state.compare_exchange_strong(ok, to);
    }

    bool isrecording() { return file != nullptr; }

    static int gettime() { return inbetweenframes ? getclockmillis() : totalmillis; }

    static uint movieframeat(int millis)
    {
        return uint(max(millis - starttime, 0)) * file->videofps / 1000;
    }

    static float calcquality() { return 1 - float(dps) / float(dps + int(file->videofps)); }

    // ------------------------------------------------------------------
    // Sound, on the audio thread

    static void soundencoder(void *, Uint8 *stream, int len)
    {
        std::lock_guard<std::mutex> lock(soundlock);
        if(soundbuffers.full())
        {
            if(movieminquality >= 1) setstate(REC_TOOSLOW);
            return;
        }
        if(state != REC_OK || len <= 0) return;
        soundbuffer &s = soundbuffers.adding();
        if(s.maxsize < uint(len))
        {
            delete[] s.sound;
            s.sound = new uchar[len];
            s.maxsize = uint(len);
        }
        s.size = uint(len);
        memcpy(s.sound, stream, len);
        s.frame = movieframeat(int(SDL_GetTicks()) + clockoffset);
        soundbuffers.add();
    }

    // ------------------------------------------------------------------
    // The encoder thread

    // The sound mixed up to the frame's time, written after the lock is let
    // go: the audio thread only adds at the tail, and these leave the queue
    // in the next round, under the lock.
    static int writesound(uint frame, int written)
    {
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(soundlock);
            loopi(written) soundbuffers.remove();
            while(count < soundbuffers.length() && soundbuffers.removing(count).frame <= frame) count++;
        }
        loopi(count)
        {
            soundbuffer &s = soundbuffers.removing(i);
            if(!file->writesound(s.sound, s.size, s.frame)) setstate(REC_FILERROR);
        }
        return count;
    }

    // Frames the video is behind count as dropped.
    static void countdropped(const videobuffer &m)
    {
        int duplicates = int(m.frame) - int(file->videoframes) + 1;
        if(duplicates <= 0) return;
        dps -= stats[statsindex];
        stats[statsindex] = duplicates - 1;
        dps += stats[statsindex];
        statsindex = (statsindex + 1) % int(file->videofps);
    }

    static void encodeframe(videobuffer &m, int &soundwritten)
    {
        if(file->soundfrequency) soundwritten = writesound(m.frame, soundwritten);
        countdropped(m);
        if(calcquality() < movieminquality) setstate(REC_TOOSLOW);
        else if(m.frame >= file->videoframes && !file->writevideoframe(m.video, m.w, m.h, m.format, m.frame))
            setstate(REC_FILERROR);
        m.frame = ~0u;
    }

    static void videoencoder()
    {
        bool finished = false;
        int soundwritten = 0;
        for(;;)
        {
            std::unique_lock<std::mutex> lock(videolock);
            if(finished) videobuffers.remove();
            finished = false;
            shouldread.notify_all();
            while(videobuffers.empty() && state == REC_OK) shouldencode.wait(lock);
            if(state != REC_OK) return;
            videobuffer &m = videobuffers.removing();
            lock.unlock();
            encodeframe(m, soundwritten);
            finished = true;
        }
    }

    // ------------------------------------------------------------------
    // Starting and stopping, on the main thread

    static void resetbuffers(uint w)
    {
        videobuffers.clear();
        loopi(MAXVIDEOBUFFERS)
        {
            videobuffer &m = videobuffers.data[i];
            m.w = m.h = w;
            m.bpp = 4;
            m.video = new uchar[size_t(w) * w * 4];
            m.frame = ~0u;
            m.format = VID_RGB;
        }
        soundbuffers.clear();
        loopi(MAXSOUNDBUFFERS)
        {
            soundbuffer &s = soundbuffers.data[i];
            s.sound = nullptr;
            s.size = s.maxsize = 0;
            s.frame = 0;
        }
    }

    static void freebuffers()
    {
        loopi(MAXVIDEOBUFFERS) DELETEA(videobuffers.data[i].video);
        loopi(MAXSOUNDBUFFERS) DELETEA(soundbuffers.data[i].sound);
        videobuffers.clear();
        soundbuffers.clear();
    }

    void start(const char *filename, int videofps, int videow, int videoh, bool sound)
    {
        if(file || !screen) return;
        findmovieshaders();
        int fps, bestdiff, worstdiff;
        getfps(fps, bestdiff, worstdiff);
        if(fps < videofps) conoutf(CON_WARN, "frame rate may be too low to capture at %d fps", videofps);
        if(videow & 1) videow++;
        if(videoh & 1) videoh++;
        file = new aviwriter(filename, videow, videoh, videofps, sound);
        if(!file->open())
        {
            flushmoviemessages();
            conoutf(CON_ERROR, "unable to create file %s", filename);
            DELETEP(file);
            return;
        }
        flushmoviemessages();
        conoutf("movie recording to: %s %dx%d @ %dfps%s", file->filename, file->videow, file->videoh, file->videofps,
                file->soundfrequency ? " + sound" : "");
        starttime = gettime();
        clockoffset = starttime - int(SDL_GetTicks());
        loopi(int(file->videofps)) stats[i] = 0;
        statsindex = 0;
        dps = 0;
        lastframe = -1;
        state = REC_OK;
        resetbuffers(uint(screen->w));
        thread = std::thread(videoencoder);
        if(file->soundfrequency) Mix_SetPostMix(soundencoder, nullptr);
    }

    void stop()
    {
        if(!file) return;
        setstate(REC_USERHALT);
        if(file->soundfrequency) Mix_SetPostMix(nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(videolock);
            shouldencode.notify_all();
        }
        if(thread.joinable()) thread.join();
        cleanup();
        freebuffers();
        // A file that did not reach the disk whole is no recording that
        // ended well.
        if(!file->close()) state = REC_FILERROR;
        flushmoviemessages();
        conoutf("movie recording halted: %s, %d frames", statenames[state], file->videoframes);
        DELETEP(file);
    }

    void capture()
    {
        if(!file) return;
        flushmoviemessages();
        if(state != REC_OK)
        {
            stop();
            return;
        }
        int now = gettime();
        clockoffset = now - int(SDL_GetTicks());
        std::unique_lock<std::mutex> lock(videolock);
        if(moviesync && videobuffers.full()) shouldread.wait(lock);
        uint nextframe = movieframeat(now);
        if(!videobuffers.full() && (lastframe < 0 || nextframe > uint(lastframe)))
        {
            videobuffer &m = videobuffers.adding();
            lock.unlock();
            readbuffer(m, nextframe, file->videow, file->videoh);
            lock.lock();
            lastframe = int(nextframe);
            videobuffers.add();
            shouldencode.notify_one();
        }
        lock.unlock();
        drawindicator(file->estimatedsize(), calcquality());
    }
}

void movie(const char *name)
{
    if(!name || !name[0])
    {
        recorder::stop();
        return;
    }
    if(recorder::isrecording()) return;
    if(!screen)
    {
        conoutf(CON_ERROR, "unable to create file %s", name);
        return;
    }
    recorder::start(name, moviefps, moview ? moview : screen->w, movieh ? movieh : screen->h, moviesound != 0);
}
