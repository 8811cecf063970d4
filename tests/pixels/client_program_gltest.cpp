// The real client program under the test's X server: the visual smoke test
// (console text in a screenshot taken from a key bind while the main loop
// draws frames), and the driver and render path it reports at start-up.
#include "pixeltest.h"


using pixeltest::bytes;

namespace
{
    testsupport::runresult runclient(const std::string &home, const std::vector<std::string> &args, int timeout = 60)
    {
        std::vector<std::string> argv = { KORVEX_CLIENT_BIN, "-q" + home };
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, timeout, KORVEX_SOURCE_DIR);
    }

    std::string script(const testsupport::tempdir &dir, const std::string &name, const std::string &body)
    {
        std::string file = dir.file(name);
        testsupport::writefile(file, body + "\n");
        return file;
    }

    // Console text of the echo family is colour code 1: (96, 160, 255).
    bool echoblue(const unsigned char *p) { return p[2] > 200 && p[0] < 150 && p[1] > 120 && p[1] < 200; }
}

TEST(ClientProgram, ScreenshotShowsTheConsoleText)
{
    testsupport::tempdir home, scripts;
    std::string start = script(scripts, "start.lua",
        "CAPI.echo(\"hello pixels\")\n"
        "CAPI.bind(\"F12\", 0, \"CAPI.screenshot('shot.png') CAPI.quit()\")");

    testsupport::running client({ KORVEX_CLIENT_BIN, "-q" + home.path, "-gINFO", "-x" + start }, KORVEX_SOURCE_DIR);
    // Let the main loop draw a few frames with the console before the key.
    ASSERT_TRUE(client.waitfor("New frame", 30, 3)) << client.output;
    testsupport::runresult found = testsupport::shell("timeout 30 xdotool search --sync --name Korvex");
    testsupport::runresult key = testsupport::shell("xdotool key F12");
    ASSERT_EQ(client.wait(60), 0) << client.output;
    ASSERT_EQ(found.status, 0) << found.output;
    ASSERT_EQ(key.status, 0) << key.output;

    std::string shot = home.file("shot.png");
    testsupport::runresult check = testsupport::shell("pngcheck '" + shot + "'");
    ASSERT_EQ(check.status, 0) << check.output;
    ASSERT_EQ(pixeltest::identify(shot), "1024 768 8");
    bytes rgb = pixeltest::readimage(shot, "rgb");
    ASSERT_EQ(rgb.size(), size_t(1024 * 768 * 3));

    // The text lies in the console's corner, top left; below the main
    // menu, which sits in the room below the logo, the screen is the plain
    // background.
    int count = 0, right = 0, bottom = 0;
    for(int y = 0; y < 768; y++) for(int x = 0; x < 1024; x++)
    {
        const unsigned char *p = &rgb[(y * 1024 + x) * 3];
        if(echoblue(p))
        {
            count++;
            right = std::max(right, x);
            bottom = std::max(bottom, y);
            EXPECT_GE(x, 10);
            EXPECT_GE(y, 10);
        }
        if(y >= 700) { ASSERT_LT(std::max({ p[0], p[1], p[2] }), 100) << "not background at " << x << "," << y; }
    }
    EXPECT_GT(count, 300) << "no console text in the screenshot";
    EXPECT_LT(right, 260) << "the text runs further than its line";
    EXPECT_LT(bottom, 200);
}

TEST(ClientProgram, StartUpReportsTheDriverAndTheRenderPath)
{
    testsupport::tempdir home, scripts;
    std::string quit = script(scripts, "quit.lua", "CAPI.quit()");
    struct { const char *init; const char *path; } cases[] =
    {
        { nullptr, nullptr },
        { "CAPI.setvar(\"shaders\", 1)", "Rendering using the OpenGL GLSL shader path." },
        { "CAPI.setvar(\"shaders\", 0)", "Rendering using the OpenGL fixed-function path." },
    };
    for(auto &c : cases)
    {
        std::vector<std::string> args = { "-x" + quit };
        if(c.init) args.push_back("-r" + script(scripts, "init.lua", c.init));
        testsupport::runresult r = runclient(home.path, args);
        ASSERT_EQ(r.status, 0) << r.output;
        size_t renderer = r.output.find("Renderer: ");
        ASSERT_NE(renderer, std::string::npos) << r.output;
        EXPECT_NE(r.output.find(")\r\nDriver: ", renderer), std::string::npos) << r.output;
        size_t line = r.output.find("\r\n", renderer);
        std::string driver = r.output.substr(renderer + 10, line - renderer - 10);
        bool mesa = driver.find("Mesa") != std::string::npos;
        // Without a setting the vendor rules decide: software and integrated
        // drivers avoid shaders, and the log says so, naming the driver as
        // its first line does; a path the user chose needs no word.
        const char *path = c.path ? c.path : mesa ? "Rendering using the OpenGL fixed-function path." : "Rendering using the OpenGL";
        EXPECT_NE(r.output.find(path), std::string::npos) << (c.init ? c.init : "no setting") << "\n" << r.output;
        bool why = r.output.find("WARNING: Disabling shaders for extra performance on " + driver + ", a software renderer") !=
                   std::string::npos;
        EXPECT_EQ(why, !c.init && mesa) << (c.init ? c.init : "no setting") << "\n" << r.output;
    }
}
