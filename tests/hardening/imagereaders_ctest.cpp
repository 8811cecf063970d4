// Images that the fuzz harnesses of the image readers (fuzz/) found
// faults with, as the harness left them or cut down: every one is refused,
// in a child process first where it could hang, and nothing reads past
// what its decoder made.
#include "hardening.h"
#include "texture.h"

#include "SDL.h"

namespace
{
    std::string unhex(const char *hex)
    {
        std::string bytes;
        for(const char *p = hex; p[0] && p[1]; p += 2) bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
        return bytes;
    }

    struct imagereaders : hardening
    {
        // Loads the image's bytes as the named file; whether it loaded.
        bool load(const std::string &name, const std::string &bytes)
        {
            testsupport::writefile(homefile(name), bytes);
            SDL_Surface *s = nullptr;
            printed += capturestdout([&] { s = loadsurface(name.c_str()); });
            if(s) SDL_FreeSurface(s);
            return s != nullptr;
        }
    };

    TEST_F(imagereaders, surfacesthatdonotholdtheirrowsarerefused)
    {
        struct imagecase { const char *what, *name, *hex, *message; };
        const imagecase cases[] = {
            // A bit count of 0xCA00 (found by the harness with a header of
            // 0xFFFFFF00 bytes, which gave SDL a bit count past the end): SDL
            // made pixels of 64 bytes and 0 bits in rows of 0 bytes.
            { "a BMP of 0xCA00 bits a pixel", "bits.bmp",
              "424d4600000000000000360000002800000018320000ff000000010000ca0000000000000000130b0000130b00000000000000000000"
              "f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3",
              "decodes to 12824x255 pixels of 64 bytes in rows of 0 bytes" },
            // A bit count of 64, which SDL takes: 8-byte pixels.
            { "a BMP of 64 bits a pixel", "wide.bmp",
              "424d76000000000000003600000028000000040000000200000001004000000000000000000000000000000000000000000000000000"
              "f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3"
              "f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3",
              "decodes to 4x2 pixels of 8 bytes in rows of 32 bytes" },
        };
        for(const imagecase &c : cases)
        {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(load(c.name, unhex(c.hex)));
            EXPECT_NE(printed.find(std::string("image ") + c.name + " " + c.message), std::string::npos) << printed;
        }
    }

    // SDL_image decodes more kinds than the header check read the size of,
    // by their signature whatever the file is called: an ASCII PNM of 12
    // bytes named .png claimed 12135x12135 pixels, past the limit the check
    // holds the other kinds to, and SDL_image allocated 440 MB for it
    // (found by the PNG harness). The check reads PNM sizes as SDL_image
    // does, and kinds it has no size for are not decoded.
    TEST_F(imagereaders, kindsofimagewithoutasizecheckarerefused)
    {
        // A PCX header of a 2x2 image of 8 bits, and its pixels.
        std::string pcx(128, '\0');
        pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 1, pcx[10] = 1, pcx[65] = 1, pcx[66] = 2;
        pcx += std::string(4, '\x40');
        const std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\x10\x20\x30", 21);
        const struct { const char *name; std::string bytes; const char *message; } refused[] = {
            { "pnm.png", "P3\xa9" "35\n\xa9" "35\nkP", "claims 12135x12135 pixels" },
            { "pcx.png", pcx, "is no PNG, JPEG, BMP, TGA, GIF or PNM file" },
            { "tga-not.png", tga, "is no PNG, JPEG, BMP, TGA, GIF or PNM file" },
        };
        for(const auto &c : refused)
        {
            SCOPED_TRACE(c.name);
            printed.clear();
            EXPECT_FALSE(load(c.name, c.bytes));
            EXPECT_NE(printed.find(std::string("image ") + c.name + " " + c.message), std::string::npos) << printed;
        }
        // A PNM of a size within the limit, a TGA named as one.
        EXPECT_TRUE(load("grey.pgm", "P5\n# a comment\n2 2\n255\n" + std::string(4, '\x80'))) << printed;
        EXPECT_TRUE(load("tga.tga", tga)) << printed;
    }

    // SDL_image's PNG reader does not look at what its reads give: in a file
    // cut short, or with a chunk that runs past its end, it took the chunk
    // headers from what its buffer held before, for ever. Reads past the end
    // of an image now give zeros, which no chunk header is.
    TEST_F(imagereaders, apngwithachunkpastitsenddoesnothang)
    {
        // A 1x1 image whose tRNS chunk claims 6.5 MB.
        const std::string png = unhex(
            "89504e470d0a1a0a0000000d4948445200000001000000010403000000ed3bd9ba00000027504c5445000000000000000000000000"
            "000000000000000000000000000000000000000000000000000000dd12f9b50064000174524e530040e6d8660000000a4944415478"
            "9c636000000002000148afa4710000000049454e44ae426082");
        for(size_t cut : { png.size(), size_t(100), size_t(60) })
        {
            SCOPED_TRACE(cut);
            std::string bytes = png.substr(0, cut);
            ASSERT_TRUE(childprocess::completes([&] { load("cut.png", bytes); }, 20)) << "the reader hung";
            EXPECT_FALSE(load("cut.png", bytes));
        }
    }

    // SDL_image's GIF reader takes its first frame as it comes (found by
    // the GIF harness): a frame of no rows it wrote through a null row, and
    // a code size past the format's 12 bits overflowed its tables and
    // looped for ever. Such files are refused before it sees them, and so
    // is one that ends before its first frame.
    TEST_F(imagereaders, agifthelibrarycouldnotreadsafelyisrefused)
    {
        // A 4x4 screen of two colours, then a frame of w x h at the corner,
        // its code size, one data block, the trailer.
        auto gif = [](int w, int h, int codesize)
        {
            std::string b = "GIF89a" + std::string("\4\0\4\0\x80\0\0" "\0\0\0\xff\xff\xff", 13);
            b += std::string("\x2c\0\0\0\0", 5) + char(w) + '\0' + char(h) + '\0' + '\0';
            return b + char(codesize) + std::string("\2\x8c\x2d\0;", 5);
        };
        const struct { const char *name; std::string bytes; const char *message; } refused[] = {
            { "norows.gif", gif(4, 0, 2), "has a first frame of 4x0 pixels" },
            { "wide.gif", gif(4, 4, 0xBB), "has codes of 188 bits, past the format's 12" },
            { "noframe.gif", gif(4, 4, 2).substr(0, 19) + ";", "ends before its first frame does" },
        };
        for(const auto &c : refused)
        {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(childprocess::completes([&] { load(c.name, c.bytes); }, 20)) << "the reader hung or crashed";
            printed.clear();
            EXPECT_FALSE(load(c.name, c.bytes));
            EXPECT_NE(printed.find(std::string("image ") + c.name + " " + c.message), std::string::npos) << printed;
        }
        EXPECT_TRUE(load("fine.gif", gif(4, 4, 2))) << printed;
    }
}
