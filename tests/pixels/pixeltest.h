// Helpers for the texture, image-file and text tests: images made and read
// back by ImageMagick, the console's lines, and a scratch home directory.
#ifndef KORVEX_TEST_PIXELTEST_H
#define KORVEX_TEST_PIXELTEST_H

#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pixeltest
{
    typedef std::vector<unsigned char> bytes;

    // An image file made by ImageMagick from raw texels: map is "gray",
    // "graya" (grey with alpha), "rgb" or "rgba"; the file's extension picks
    // its format.
    void makeimage(const std::string &file, int w, int h, const std::string &map, const bytes &texels);
    // The texels of any image file as map ("rgb" or "rgba"), top row first.
    bytes readimage(const std::string &file, const std::string &map);
    // ImageMagick's view of a file: "width height depth", or "" when it
    // cannot read it.
    std::string identify(const std::string &file);
    // Runs a script of Debian's python3 with PIL at hand; args are its
    // sys.argv[1:].
    testsupport::runresult python(const std::string &code, const std::vector<std::string> &args);
    // The texels PIL decodes a file into, converted to mode ("L", "LA",
    // "RGB" or "RGBA"), top row first; empty when PIL cannot read it.
    bytes pildecode(const std::string &file, const std::string &mode);

    // A home directory for one test: the engine reads and writes there.
    struct scratchhome
    {
        testsupport::tempdir dir;
        scratchhome();
        ~scratchhome();
        std::string file(const std::string &name) const { return dir.file(name); }
    };

    // Little-endian and big-endian integers appended to a byte string.
    void put16(std::string &s, unsigned v);
    void put32(std::string &s, unsigned v);
    void putbig32(std::string &s, unsigned v);

    // A PNG file of just a header claiming w x h RGB texels, and IEND.
    std::string pngheader(unsigned w, unsigned h);
    // A PNG file of one IDAT: the header's depth and colour type, the given
    // chunks (type and data) before the pixels, the rows unfiltered.
    std::string pngfile(unsigned w, unsigned h, int depth, int colourtype,
                        const std::vector<std::pair<std::string, std::string>> &chunks, const std::vector<std::string> &rows);
    // A DDS file: the header with the given size, level count, FourCC and
    // pixel-format flags, followed by databytes bytes of blocks.
    std::string ddsfile(unsigned w, unsigned h, unsigned levels, const char *fourcc, unsigned pfflags, size_t databytes,
                        unsigned headersize = 124);

    void clearconsole();
    bool consolehas(const std::string &text);
    std::string consoletext();
}

#endif
