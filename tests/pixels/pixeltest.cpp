#include "pixeltest.h"
#include "cube.h"
#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <zlib.h>

// Sanitizer builds: leaks inside the X11 library, SDL and the GL driver are
// not the engine's and stay out of the report. The client programs the tests
// start are not checked for leaks at exit (the GL driver's run-time loaded
// libraries cannot be told apart there); the in-process tests drive the
// same code with the check on.
//
// Slow unwinding on every allocation deadlocks inside the software GL
// driver's code generator, which holds the unwinder's lock. The fast
// unwinder stops inside the driver (built without frame pointers) and
// names the sanitizer's own libraries for the driver's callers; those
// stacks never start in engine code, which has frame pointers.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libSDL-1.2.so\nleak:libGLX_mesa.so\nleak:libGLX.so\nleak:libGL.so\n"
           "leak:libGLdispatch.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libSDL_image\n"
           "leak:libasan.so\nleak:libubsan.so\n";
}

extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }

static bool childoptionsset = []
{
    const char *asan = getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

namespace pixeltest
{
    static std::string shellquoted(const std::string &s) { return "'" + s + "'"; }

    // ImageMagick reads no grey-with-alpha raw data: the two channels go in
    // as two grey images, the second one becoming the alpha.
    static std::string greyalphacommand(const std::string &raw, const std::string &size, const bytes &texels, const std::string &file)
    {
        std::string grey, alpha;
        for(size_t i = 0; i + 1 < texels.size(); i += 2) { grey += char(texels[i]); alpha += char(texels[i + 1]); }
        testsupport::writefile(raw, grey);
        testsupport::writefile(raw + ".a", alpha);
        return "convert -size " + size + " -depth 8 gray:" + shellquoted(raw) + " -size " + size + " -depth 8 gray:" +
               shellquoted(raw + ".a") + " -alpha off -compose copy-opacity -composite " + shellquoted(file);
    }

    void makeimage(const std::string &file, int w, int h, const std::string &map, const bytes &texels)
    {
        std::string raw = file + ".raw", size = std::to_string(w) + "x" + std::to_string(h), cmd;
        if(map == "graya") cmd = greyalphacommand(raw, size, texels, file);
        else
        {
            testsupport::writefile(raw, std::string(texels.begin(), texels.end()));
            cmd = "convert -size " + size + " -depth 8 " + map + ":" + shellquoted(raw) + " " + shellquoted(file);
        }
        testsupport::runresult r = testsupport::shell(cmd);
        ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
        remove(raw.c_str());
        remove((raw + ".a").c_str());
    }

    bytes readimage(const std::string &file, const std::string &map)
    {
        std::string raw = file + ".out." + map;
        testsupport::runresult r = testsupport::shell("convert " + shellquoted(file) + " -auto-orient -depth 8 " + map + ":" + shellquoted(raw));
        if(r.status != 0) return bytes();
        std::string data = testsupport::readfile(raw);
        remove(raw.c_str());
        return bytes(data.begin(), data.end());
    }

    std::string identify(const std::string &file)
    {
        testsupport::runresult r = testsupport::shell("identify -format '%w %h %z' " + shellquoted(file) + " 2>/dev/null");
        return r.status == 0 ? r.output : "";
    }

    scratchhome::scratchhome()
    {
        sethomedir(dir.path.c_str());
    }

    scratchhome::~scratchhome()
    {
        homedir[0] = '\0';
    }

    void put16(std::string &s, unsigned v)
    {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    }

    void put32(std::string &s, unsigned v)
    {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }

    void putbig32(std::string &s, unsigned v)
    {
        for(int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
    }

    static void pngchunk(std::string &s, const char *type, const std::string &data)
    {
        putbig32(s, unsigned(data.size()));
        std::string body = std::string(type, 4) + data;
        s += body;
        putbig32(s, unsigned(crc32(0, (const Bytef *)body.data(), unsigned(body.size()))));
    }

    std::string pngheader(unsigned w, unsigned h)
    {
        std::string s = "\x89PNG\r\n\x1a\n", ihdr;
        putbig32(ihdr, w);
        putbig32(ihdr, h);
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);
        pngchunk(s, "IHDR", ihdr);
        pngchunk(s, "IEND", "");
        return s;
    }

    std::string ddsfile(unsigned w, unsigned h, unsigned levels, const char *fourcc, unsigned pfflags, size_t databytes,
                        unsigned headersize)
    {
        std::string s = "DDS ";
        put32(s, headersize);
        put32(s, 0x000A1007);
        put32(s, h);
        put32(s, w);
        put32(s, 0);
        put32(s, 0);
        put32(s, levels);
        for(int i = 0; i < 11; i++) put32(s, 0);
        put32(s, 32);
        put32(s, pfflags);
        s += std::string(fourcc, 4);
        for(int i = 0; i < 5; i++) put32(s, 0);
        put32(s, 0x00401008);
        for(int i = 0; i < 4; i++) put32(s, 0);
        for(size_t i = 0; i < databytes; i++) s += char(i * 7);
        return s;
    }

    void clearconsole()
    {
        ::clearconsole();
    }

    // The console keeps its lines until they are cleared: at the end of the
    // program, so that they do not count as leaks.
    struct consolecleanup : ::testing::Environment
    {
        void TearDown() override { ::clearconsole(); }
    };
    static ::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new consolecleanup);

    std::string consoletext()
    {
        std::string all;
        loopv(conlines) all += std::string(conlines[i].line) + "\n";
        return all;
    }

    bool consolehas(const std::string &text)
    {
        return consoletext().find(text) != std::string::npos;
    }
}
