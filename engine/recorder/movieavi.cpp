// Writing the AVI files of a movie: the chunk structure, the headers, the
// index with its repeated frames and interleaved sound, the sound in its
// stored form, and the continuation into numbered files.
#include "movieavi.h"
#include "moviemessages.h"
#include "movievars.h"
#include "sound.h"

#include "SDL_mixer.h"

// Turns sound blocks and video frames into chunks of an AVI file, each with an index entry held in
// memory until the file ends. open() begins a file whose header leaves the RIFF and movi chunks
// unfinished; writesound() and writevideoframe() append to movi; close() writes the index, ends
// both chunks and patches in the lengths. When a frame would take the file past its size limit,
// writevideoframe() calls open() again, which closes this file and begins the next numbered one. A
// failed write sets writefailed, which stays set until the next file begins and makes close()
// report failure.
static const long MOVIE_FILE_LIMIT = 1000000000;
static const uint MOVIE_MAX_FILES = 999;
static const char *const MOVIE_SOFTWARE = "Drovik 2: Mekelbrand";

static const char *soundformatname(ushort format)
{
    switch(format)
    {
        case AUDIO_U8: return "u8";
        case AUDIO_S8: return "s8";
        case AUDIO_U16LSB: return "u16l";
        case AUDIO_U16MSB: return "u16b";
        case AUDIO_S16LSB: return "s16l";
        case AUDIO_S16MSB: return "s16b";
        default: return "unkn";
    }
}

// Bytes of one sample of one channel; the stream header and the sample count in close() both build
// on it.
static int soundsamplesize(ushort format) { return format == AUDIO_U8 || format == AUDIO_S8 ? 1 : 2; }

// The extension is what follows the last dot of the file's own name.
static const char *extensionof(const char *name)
{
    // Dots in directory names are passed over: "my.dir/clip" has no extension and gives null. The
    // result points into name, at the dot itself.
    const char *file = name;
    for(const char *c = name; *c; c++) if(*c == '/' || *c == '\\') file = c + 1;
    return strrchr(file, '.');
}

// Odd sizes are rounded down to even ones, as 4:2:0 video halves its colour planes both ways.
// videofps is at least 1 because writeheader() divides by it.
aviwriter::aviwriter(const char *name, uint w, uint h, uint fps, bool sound)
    : f(nullptr), yuv(nullptr), videoframes(0), filesequence(0), videow(w & ~1u), videoh(h & ~1u), videofps(max(fps, 1u)),
      physvideoframes(0), physsoundbytes(0), indexentries(0), filevideoentries(0), soundfrequency(0), soundchannels(0),
      soundformat(0), fileframesoffset(0), filevideooffset(0), filesoundoffset(0), chunkdepth(-1), writefailed(false),
      maxfilesize(MOVIE_FILE_LIMIT)
{
    filename[0] = filepath[0] = basepath[0] = extension[0] = '\0';
    // A name cut to fit would name some other file.
    if(!name || strlen(name) + strlen(".avi") >= sizeof(filename)) return;
    copystring(filename, name);
    path(filename);
    if(!extensionof(filename)) concatstring(filename, ".avi");
    copystring(filepath, findfile(filename, "wb"));
    const char *dot = extensionof(filepath);
    if(!dot)
    {
        filepath[0] = '\0';
        return;
    }
    // "a/clip.avi" splits into "a/clip" and "avi", from which continuationname() makes
    // "a/clip_001.avi".
    copystring(basepath, filepath, size_t(dot - filepath) + 1);
    copystring(extension, dot + 1);
    if(sound && !nosound)
    {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        // When the mixer gives no format, soundfrequency stays 0, which everywhere else means a
        // movie without a sound stream.
        if(Mix_QuerySpec(&freq, &format, &channels))
        {
            soundfrequency = freq;
            soundchannels = channels;
            soundformat = format;
            if(dbgmovie) postmoviemessage(CON_DEBUG, "soundspec: %dhz %s x %d", freq, soundformatname(format), channels);
        }
    }
}

aviwriter::~aviwriter()
{
    // Does nothing if the file was closed before, since close() leaves f null.
    close();
    delete[] yuv;
}

// ---------------------------------------------------------------------------
// Checked writes

void aviwriter::put(const void *data, int len)
{
    // Callers need not check each write: a short one is remembered here and tested once at the end
    // of a larger step.
    if(!f || f->write(data, len) != len) writefailed = true;
}

void aviwriter::put16(uint n)
{
    // Bytes are split out by hand, low one first, so the file is little-endian on any host: 0x1234
    // is stored as 34 12.
    uchar b[2] = { uchar(n), uchar(n >> 8) };
    put(b, 2);
}

void aviwriter::put32(uint n)
{
    uchar b[4] = { uchar(n), uchar(n >> 8), uchar(n >> 16), uchar(n >> 24) };
    put(b, 4);
}

void aviwriter::putcode(const char *code) { put(code, 4); }

long aviwriter::position()
{
    long at = f ? f->tell() : -1;
    if(at < 0) writefailed = true;
    // A failed tell gives 0 after marking the failure, so callers can go on calculating with the
    // result.
    return max(at, 0L);
}

void aviwriter::patch(long at, uint value)
{
    if(!f || !f->seek(at, SEEK_SET)) writefailed = true;
    else put32(value);
    // Goes back to the end even when the patch failed, as everything else here appends.
    if(f && !f->seek(0, SEEK_END)) writefailed = true;
}

// ---------------------------------------------------------------------------
// Chunks

void aviwriter::startchunk(const char *code)
{
    putcode(code);
    // The size is not known yet; this zero holds its place until endchunk() patches it.
    put32(0);
    if(chunkdepth + 1 >= MAX_CHUNK_DEPTH)
    {
        writefailed = true;
        return;
    }
    // Records where the contents begin, just past the size field. For a list that is the position
    // of its type code.
    chunkoffsets[++chunkdepth] = position();
}

void aviwriter::startlist(const char *list, const char *type)
{
    startchunk(list);
    putcode(type);
}

void aviwriter::endchunk()
{
    if(chunkdepth < 0)
    {
        writefailed = true;
        return;
    }
    long start = chunkoffsets[chunkdepth--];
    uint size = uint(position() - start);
    // The size field is the four bytes before the contents. The pad byte below evens out the file
    // position but is not counted in the size.
    patch(start - 4, size);
    if(size & 1) put("", 1);
}

void aviwriter::datachunk(const char *code, const void *data, uint size)
{
    // The size is known in advance, so the chunk needs neither a patch nor a place on the chunk
    // stack.
    putcode(code);
    put32(size);
    put(data, int(size));
    if(size & 1) put("", 1);
}

// ---------------------------------------------------------------------------
// The file layout up to the movie data

void aviwriter::writestreams()
{
    // The order of the two streams matters: video comes first and so is stream 0, sound is stream
    // 1, matching the "00dc" and "01wb" chunk codes.
    startlist("LIST", "strl");
    startchunk("strh");
    putcode("vids");
    putcode("I420");
    put32(0);                       // flags
    put16(0);                       // priority
    put16(0);                       // language
    put32(0);                       // initial frames
    put32(1);                       // scale
    put32(videofps);                // rate
    put32(0);                       // start
    filevideooffset = position();
    put32(0);                       // length, patched at the end
    put32(framesize());             // suggested buffer size
    put32(0);                       // quality
    put32(0);                       // sample size
    put16(0); put16(0); put16(videow); put16(videoh);
    endchunk();
    startchunk("strf");
    // The length of this structure, itself included: the fields down to the four zeros add up to
    // 40 bytes.
    put32(40);
    put32(videow);
    put32(videoh);
    put16(3);                       // planes
    // Eight bits of brightness a pixel, plus two colour planes at a quarter of the resolution, two
    // bits each.
    put16(12);                      // bits per pixel
    putcode("I420");
    put32(framesize());
    put32(0); put32(0); put32(0); put32(0);
    endchunk();
    endchunk();
    if(!soundfrequency) return;
    int bps = soundsamplesize(soundformat);
    startlist("LIST", "strl");
    startchunk("strh");
    putcode("auds");
    put32(1);                       // handler
    put32(0);                       // flags
    put16(0);                       // priority
    put16(0);                       // language
    put32(0);                       // initial frames
    put32(1);                       // scale
    put32(soundfrequency);          // rate
    put32(0);                       // start
    filesoundoffset = position();
    put32(0);                       // length, patched at the end
    // Half a second of sound: 44100 Hz stereo at 16 bits gives 2 * 44100 * 2 / 2 = 88200 bytes.
    put32(soundchannels * soundfrequency * bps / 2);
    put32(0);                       // quality
    // One sample of every channel together, the unit in which close() counts the stream's length.
    put32(bps * soundchannels);     // sample size
    put16(0); put16(0); put16(0); put16(0);
    endchunk();
    startchunk("strf");
    put16(1);                       // PCM
    put16(soundchannels);
    put32(soundfrequency);
    put32(soundchannels * soundfrequency * bps);
    put16(bps * soundchannels);
    put16(bps * 8);
    put16(0);
    endchunk();
    endchunk();
}

void aviwriter::writeheader()
{
    startlist("RIFF", "AVI ");
    startlist("LIST", "hdrl");
    startchunk("avih");
    // Whole microseconds, so 24 fps becomes 41666; the exact rate is in the video stream's header.
    put32(1000000 / videofps);      // microseconds per frame
    put32(0);                       // maximum bytes per second
    put32(0);                       // padding granularity
    put32(0x30);                    // has an index, must use it
    fileframesoffset = position();
    put32(0);                       // total frames, patched at the end
    put32(0);                       // initial frames
    put32(soundfrequency ? 2 : 1);  // streams
    put32(0);                       // suggested buffer size
    put32(videow);
    put32(videoh);
    put32(0); put32(0); put32(0); put32(0);
    endchunk();
    writestreams();
    startlist("LIST", "INFO");
    datachunk("ISFT", MOVIE_SOFTWARE, uint(strlen(MOVIE_SOFTWARE) + 1));
    endchunk();
    endchunk();
    // Left open on purpose, at depth 1 inside RIFF at depth 0. The two endchunk() calls in close()
    // rely on this nesting, and index offsets are measured from chunkoffsets[1].
    startlist("LIST", "movi");
}

// ---------------------------------------------------------------------------
// Files

bool aviwriter::continuationname(uint number, char *buf, size_t len) const
{
    int n = snprintf(buf, len, "%s_%03u.%s", basepath, number, extension);
    // snprintf returns the length it needed, so a name cut to fit is refused instead of used.
    return n > 0 && size_t(n) < len;
}

bool aviwriter::beginfile(const char *path)
{
    f = out.begin(path, "wb");
    if(!f) return false;
    // Only the state of a single file is reset, and before the header is written, which already
    // uses the chunk stack. videoframes and the physical totals run on across files.
    index.setsize(0);
    indexentries = 0;
    filevideoentries = 0;
    chunkdepth = -1;
    writefailed = false;
    writeheader();
    if(!writefailed) return true;
    out.finish(false);
    f = nullptr;
    postmoviemessage(CON_ERROR, "could not write movie file %s", out.target);
    return false;
}

bool aviwriter::open()
{
    // filesequence is the number of files begun so far: 0 on the first call, which uses filepath,
    // and more when a full file is being continued.
    if(!valid()) return false;
    if(filesequence)
    {
        // Numbers start at 000, so the last file allowed is 998. Past it the current file is still
        // closed properly, and the failure returned ends the movie.
        if(filesequence >= MOVIE_MAX_FILES)
        {
            close();
            return false;
        }
        if(filesequence == 1)
        {
            string first;
            const char *dot = extensionof(filename);
            postmoviemessage(CON_INFO, "movie now recording to multiple: %.*s_XXX.%s files", int(dot - filename), filename, dot + 1);
            if(!continuationname(0, first, sizeof(first))) return false;
            // The first file was begun under its plain name. Its target becomes number 000 before
            // close() finishes it below, and the file begun next is 001.
            copystring(out.target, first);
        }
    }
    if(!close()) return false;
    string next;
    if(filesequence && !continuationname(filesequence, next, sizeof(next))) return false;
    filesequence++;
    return beginfile(filesequence == 1 ? filepath : next);
}

void aviwriter::writeindex()
{
    // Sixteen bytes an entry, in the order of the index, which interleave() may have made
    // different from the order of the chunks in the file.
    startchunk("idx1");
    loopv(index)
    {
        const aviindexentry &e = index[i];
        putcode(e.type ? "01wb" : "00dc");
        put32(0x10);
        put32(e.offset);
        put32(e.size);
    }
    endchunk();
}

bool aviwriter::close()
{
    if(!f) return true;
    // Must come before the index, which lies beside movi inside RIFF.
    endchunk();     // movi
    writeindex();
    endchunk();     // RIFF
    // Every length counts what the file holds: the video's in frames,
    // repeats included, the sound's in samples.
    uint soundbytes = 0, video = 0, repeats = 0;
    loopv(index)
    {
        const aviindexentry &e = index[i];
        if(e.type) soundbytes += uint(e.size);
        else
        {
            video++;
            if(!e.size) repeats++;
        }
    }
    // Bytes to samples over all channels: 176400 bytes of 16-bit stereo are 176400 / (2 * 2) =
    // 44100.
    uint samples = soundfrequency ? soundbytes / (soundsamplesize(soundformat) * soundchannels) : 0;
    if(dbgmovie)
        postmoviemessage(CON_DEBUG, "fileframes: sound=%u samples, video=%u+%u(repeats)", samples, video - repeats, repeats);
    patch(fileframesoffset, video);
    patch(filevideooffset, video);
    if(soundfrequency) patch(filesoundoffset, samples);
    // Comes after the patches, since a failed patch also sets writefailed.
    bool ok = out.finish(!writefailed);
    f = nullptr;
    if(!ok) postmoviemessage(CON_ERROR, "could not write movie file %s", out.target);
    return ok;
}

// ---------------------------------------------------------------------------
// Sound

// 16-bit samples are stored signed little-endian, 8-bit ones unsigned.
void aviwriter::tostoredsound(uchar *data, uint size)
{
    // Converts in place. Flipping the top bit moves between signed and unsigned: signed 8-bit -1
    // (0xFF) becomes 127 (0x7F). Formats without a case are left as they are.
    switch(soundformat)
    {
        case AUDIO_S8:
            loopi(int(size)) data[i] ^= 0x80;
            break;
        case AUDIO_U16LSB:
            // The high byte, which holds the top bit, is the second of each little-endian pair.
            for(uint i = 1; i < size; i += 2) data[i] ^= 0x80;
            break;
        case AUDIO_U16MSB:
            for(uint i = 0; i + 1 < size; i += 2)
            {
                uchar hi = data[i] ^ 0x80;
                data[i] = data[i + 1];
                data[i + 1] = hi;
            }
            break;
        case AUDIO_S16MSB:
            for(uint i = 0; i + 1 < size; i += 2) swap(data[i], data[i + 1]);
            break;
    }
}

bool aviwriter::writesound(uchar *data, uint size, uint frame)
{
    if(!f) return false;
    // Changes the caller's buffer, so the same block must not be passed twice.
    tostoredsound(data, size);
    aviindexentry &e = index.add();
    e.type = 1;
    e.size = int(size);
    // Taken before the chunk is written, so it points at the chunk's header. It counts from the
    // "movi" code, so the first chunk of a file has offset 4.
    e.offset = uint(position() - chunkoffsets[1]);
    indexentries++;
    datachunk("01wb", data, size);
    physsoundbytes += size;
    return !writefailed;
}

// ---------------------------------------------------------------------------
// Video

void aviwriter::videochunk(const uchar *data, uint size)
{
    aviindexentry &e = index.add();
    e.type = 0;
    e.size = int(size);
    e.offset = uint(position() - chunkoffsets[1]);
    indexentries++;
    filevideoentries++;
    datachunk("00dc", data, size);
}

// The frames the video is behind are empty chunks, which players show as
// the frame before them: before the new frame, or after it when it is the
// first of its file.
void aviwriter::storeframe(const uchar *data, uint repeats)
{
    // repeats includes the new frame itself: 1 stores just the picture, 3 stores two empty chunks
    // and the picture.
    bool first = !filevideoentries;
    if(first) videochunk(data, framesize());
    loopi(int(repeats) - 1) videochunk(nullptr, 0);
    if(!first) videochunk(data, framesize());
    physvideoframes++;
}

// The video entries of one frame after a run of sound entries: the two are
// spread over the same places, each in its order, so a player meets sound
// all along the repeats instead of all of it before them.
void aviwriter::interleave(int firstnew, uint repeats)
{
    // Counts the sound entries directly before the new video ones; with fewer than two there is
    // nothing to spread.
    int n = 0;
    while(firstnew - n - 1 >= 0 && index[firstnew - n - 1].type == 1) n++;
    if(n < 2) return;
    int first = firstnew - n;
    if(dbgmovie) postmoviemessage(CON_DEBUG, "movie: interleaving sound=%d x%d video=%d x%d", first, n, firstnew, repeats);
    vector<aviindexentry> sounds, videos;
    loopi(n) sounds.add(index[first + i]);
    loopi(int(repeats)) videos.add(index[firstnew + i]);
    // Fills the places from the back. Each sound adds repeats to s, and every n gathered there
    // places one video, so all of them are used up exactly. Four sounds and two videos become S0
    // V0 S1 S2 V1 S3. Only index entries move; their offsets still lead to the right chunks.
    int at = index.length(), s = 0, v = videos.length();
    for(int i = n - 1; i >= 0; i--)
    {
        s += int(repeats);
        for(; s >= n; s -= n) index[--at] = videos[--v];
        index[--at] = sounds[i];
    }
}

bool aviwriter::writevideoframe(const uchar *pixels, uint srcw, uint srch, int format, uint frame)
{
    if(!f) return false;
    // A frame number already covered counts as written.
    if(frame < videoframes) return true;
    const uchar *data = pixels;
    if(format != VID_YUV420)
    {
        // Allocated on first need and kept for later frames, as the movie's size does not change.
        if(!yuv) yuv = new uchar[framesize()];
        if(format == VID_YUV) repackyuv420(pixels, videow, videoh, yuv);
        else if(srcw == videow && srch == videoh) rgbtoyuv420(pixels, videow, videoh, yuv);
        else scaleyuv(pixels, srcw, srch);
        data = yuv;
    }
    // With 10 frames stored (0 to 9), frame 12 gives 3: two to fill the gap and the new one.
    uint repeats = frame + 1 - videoframes;
    // Checked before anything is stored, so a frame and its repeats stay in one file. Each of the
    // chunks adds an 8-byte header.
    if(position() + long(framesize()) + 8L * repeats > maxfilesize && !open()) return false;
    // Read after the possible open(), which empties the index.
    int firstnew = index.length();
    storeframe(data, repeats);
    if(repeats > 1) interleave(firstnew, repeats);
    videoframes = frame + 1;
    return !writefailed;
}

double aviwriter::estimatedsize() const
{
    // Each index entry counts for the 16 bytes writeindex() will write for it.
    return double(physvideoframes) * framesize() + double(physsoundbytes) + 16.0 * indexentries + 500;
}
