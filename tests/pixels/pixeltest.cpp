/*
 * Makes test images and reads them back by passing raw texels through command-line tools, and
 * builds PNG and DDS files byte by byte in memory. The image helpers share one path: raw bytes go
 * into or come out of a scratch file beside the image, a shell command converts them, and the
 * scratch file is removed after success. The byte writers append to a string, from integers up to
 * chunks and whole files, and touch no disk. The remaining helpers work on the engine's global
 * state: homedir while a scratchhome lives, and conlines until they are cleared.
 */
#include "pixeltest.h"
#include "cube.h"
#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace pixeltest
{
    static std::string shellquoted(const std::string &s) { return "'" + s + "'"; }

    // ImageMagick reads no grey-with-alpha raw data: the two channels go in
    // as two grey images, the second one becoming the alpha.
    static std::string greyalphacommand(const std::string &raw, const std::string &size, const bytes &texels, const std::string &file)
    {
        std::string grey, alpha;
        // Texels 10 255 20 0 become grey 10 20 and alpha 255 0. The i + 1 bound leaves out an odd
        // last byte.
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
        // A fatal assertion returns from this function only: the calling test goes on unless it
        // checks for the failure, and the raw files stay on disk.
        ASSERT_EQ(r.status, 0) << cmd << "\n" << r.output;
        remove(raw.c_str());
        // Only "graya" writes this second file. For other maps the removal fails, and its result
        // is ignored.
        remove((raw + ".a").c_str());
    }

    bytes readimage(const std::string &file, const std::string &map)
    {
        std::string raw = file + ".out." + map;
        // -auto-orient applies an orientation stored in the file, so the texels come back as the
        // picture is meant to be seen.
        testsupport::runresult r = testsupport::shell("convert " + shellquoted(file) + " -auto-orient -depth 8 " + map + ":" + shellquoted(raw));
        if(r.status != 0) return bytes();
        std::string data = testsupport::readfile(raw);
        remove(raw.c_str());
        return bytes(data.begin(), data.end());
    }

    std::string identify(const std::string &file)
    {
        // Warnings on the error stream are dropped, so they cannot mix with the three numbers that
        // callers compare.
        testsupport::runresult r = testsupport::shell("identify -format '%w %h %z' " + shellquoted(file) + " 2>/dev/null");
        return r.status == 0 ? r.output : "";
    }

    testsupport::runresult python(const std::string &code, const std::vector<std::string> &args)
    {
        // A local, so the directory object outlives the shell call that runs the script from it.
        testsupport::tempdir dir;
        testsupport::writefile(dir.file("script.py"), code);
        std::string cmd = "/usr/bin/python3 " + shellquoted(dir.file("script.py"));
        for(const std::string &a : args) cmd += " " + shellquoted(a);
        return testsupport::shell(cmd);
    }

    bytes pildecode(const std::string &file, const std::string &mode)
    {
        std::string raw = file + ".pil." + mode;
        // The texels travel through the file named by argv[3], which keeps binary data out of the
        // captured output.
        testsupport::runresult r = python("import sys\nfrom PIL import Image\n"
                                          "open(sys.argv[3], 'wb').write(Image.open(sys.argv[1]).convert(sys.argv[2]).tobytes())\n",
                                          { file, mode, raw });
        if(r.status != 0) return bytes();
        std::string data = testsupport::readfile(raw);
        remove(raw.c_str());
        return bytes(data.begin(), data.end());
    }

    scratchhome::scratchhome()
    {
        sethomedir(dir.path.c_str());
    }

    scratchhome::~scratchhome()
    {
        // Runs before the member dir is destroyed, so homedir does not go on naming this test's
        // directory.
        homedir[0] = '\0';
    }

    void put16(std::string &s, unsigned v)
    {
        // Low byte first: 0x1234 is written as 34 12, and bits above the sixteenth are dropped.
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
        // A PNG chunk's length counts the data alone, while its CRC covers the type and the data.
        // That is why the two are joined only after the length is written.
        putbig32(s, unsigned(data.size()));
        std::string body = std::string(type, 4) + data;
        s += body;
        putbig32(s, unsigned(crc32(0, (const Bytef *)body.data(), unsigned(body.size()))));
    }

    std::string pngfile(unsigned w, unsigned h, int depth, int colourtype,
                        const std::vector<std::pair<std::string, std::string>> &chunks, const std::vector<std::string> &rows)
    {
        std::string s = "\x89PNG\r\n\x1a\n", ihdr, raw;
        putbig32(ihdr, w);
        putbig32(ihdr, h);
        ihdr += char(depth);
        ihdr += char(colourtype);
        // Compression, filter and interlace method, all zero: deflate, the standard filter set, no
        // interlacing.
        ihdr += std::string(3, '\0');
        pngchunk(s, "IHDR", ihdr);
        for(const auto &c : chunks) pngchunk(s, c.first.c_str(), c.second);
        // Each row starts with its filter type, 0 for none, so the caller's bytes are the packed
        // pixels as they stand.
        for(const std::string &row : rows) raw += '\0' + row;
        uLongf len = compressBound(uLong(raw.size()));
        std::string packed(len, '\0');
        // compress takes len as the room available and sets it to the size used. The resize then
        // cuts off the unused tail, which would otherwise end up in the chunk.
        compress((Bytef *)&packed[0], &len, (const Bytef *)raw.data(), uLong(raw.size()));
        packed.resize(len);
        pngchunk(s, "IDAT", packed);
        pngchunk(s, "IEND", "");
        return s;
    }

    std::string pngheader(unsigned w, unsigned h)
    {
        std::string s = "\x89PNG\r\n\x1a\n", ihdr;
        putbig32(ihdr, w);
        putbig32(ihdr, h);
        // The explicit length 5 is needed because the literal holds zero bytes, at which the
        // string would otherwise end.
        ihdr += std::string("\x08\x02\x00\x00\x00", 5);
        pngchunk(s, "IHDR", ihdr);
        pngchunk(s, "IEND", "");
        return s;
    }

    std::string ddsfile(unsigned w, unsigned h, unsigned levels, const char *fourcc, unsigned pfflags, size_t databytes,
                        unsigned headersize)
    {
        std::string s = "DDS ";
        // Only this field follows headersize. The header written is 124 bytes whatever it says, so
        // another value gives a file that contradicts itself.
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
        // The pattern wraps at 256: byte 36 is 252 and byte 37 is 3.
        for(size_t i = 0; i < databytes; i++) s += char(i * 7);
        return s;
    }

    // The :: in the body picks the engine's function; without it this wrapper would call itself.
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
    // The initialiser registers the environment before main runs. GoogleTest owns the object and
    // deletes it, so nothing here may.
    static ::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new consolecleanup);

    std::string consoletext()
    {
        std::string all;
        // The newline keeps neighbouring lines apart, so a search cannot match the end of one
        // joined to the start of the next.
        loopv(conlines) all += std::string(conlines[i].line) + "\n";
        return all;
    }

    bool consolehas(const std::string &text)
    {
        return consoletext().find(text) != std::string::npos;
    }
}
