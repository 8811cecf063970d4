// What the server has in place of the client's console, loading screen,
// textures, material names and rendering variables.
#include "serverapi.h"
#include "server_system.h"
#include "childprocess.h"
#include "texture.h"
#include "environment.h"
#include "screendraw.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{
    std::string progress(float fraction, const char *caption)
    {
        char line[512];
        int n = formatprogress(line, sizeof(line), fraction, caption);
        // The string is built from the returned length, not up to the terminator, so a wrong count
        // shows in the comparison.
        return std::string(line, n);
    }
}

// Tenths are cut, not rounded: 0.55 fills five places and 0.99 nine, and the tenth needs a full 1.
// Fractions outside 0 to 1 are held to the nearer end, and NAN counts as nothing done.
TEST(ServerProgress, ShowsTheWholeTenthsDoneAndOverwritesItself)
{
    struct { float fraction; const char *bar; } cases[] =
    {
        { 0.55f, "#####-----" }, { 0, "----------" }, { 0.09f, "----------" }, { 0.1f, "#---------" },
        { 0.99f, "#########-" }, { 1, "##########" }, { 1.5f, "##########" }, { -0.3f, "----------" },
        { NAN, "----------" }, { INFINITY, "##########" }, { -INFINITY, "----------" },
    };
    for(auto &c : cases)
        EXPECT_EQ(progress(c.fraction, "loading octree..."), "|" + std::string(c.bar) + "| loading octree...\r")
            << c.fraction;
    // A null caption prints as an empty one, with the space after the bar kept.
    EXPECT_EQ(progress(0.5f, nullptr), "|#####-----| \r");
}

// Written to a file (the local server's out_server.log) each bar is a line
// of its own, so the next message does not join it.
TEST(ServerProgress, KeepsTheHostsServicedAndPrintsOneLine)
{
    std::string out = capturestdout([] {
        renderprogress(0.3f, "loading slots...");
        conoutf("next");
    });
    EXPECT_EQ(out, "|###-------| loading slots...\r\nnext\r\n");
}

// On a terminal each bar overwrites the one before.
TEST(ServerProgress, OnATerminalEndsInACarriageReturnOnly)
{
    // A pseudo-terminal stands in for the console: the server code writes to one end and the test
    // reads the other. O_NOCTTY keeps it from becoming the controlling terminal of the test
    // process. The grant and unlock have to come before the other end is opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(terminal, &raw), 0);
    // Raw mode turns off output processing, which could otherwise rewrite a newline as "\r\n" and
    // change the bytes compared below.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);

    // Text already buffered must leave before descriptor 1 is redirected, or it would land in the
    // terminal. The flush after the bar does the reverse: it pushes the bar out before the real
    // output is put back.
    fflush(stdout);
    int saved = dup(1);
    dup2(terminal, 1);
    renderprogress(0.3f, "loading slots...");
    fflush(stdout);
    dup2(saved, 1);
    close(saved);

    std::string out;
    pollfd ready = { master, POLLIN, 0 };
    char buf[256];
    // Reading ends after 200 ms without new bytes. The terminal end is still open here, because on
    // Linux reading the master fails once nobody holds the other end.
    while(poll(&ready, 1, 200) > 0)
    {
        ssize_t n = read(master, buf, sizeof(buf));
        if(n <= 0) break;
        out.append(buf, n);
    }
    close(terminal);
    close(master);
    EXPECT_EQ(out, "|###-------| loading slots...\r");
}

TEST(ServerConsole, EveryKindPrintsAsOneLineCutAt259Characters)
{
    std::string longtext(300, 'x');
    // The y sits at index 258, the last of the 259 characters kept, so a cut one place too early
    // or too late fails the comparison. The other 41 characters are dropped.
    longtext[258] = 'y';
    std::string out = capturestdout([&] { conoutf(CON_ERROR, "%s", longtext.c_str()); });
    EXPECT_EQ(out, std::string(258, 'x') + "y\r\n");
    // The \f1 prefix comes through unchanged, and the call without a kind prints in the same form
    // as the one with it.
    out = capturestdout([] { conoutf("\f1echo %d", 5); conoutf(CON_WARN, "warned"); });
    EXPECT_EQ(out, "\f1echo 5\r\nwarned\r\n");
    // A line end of the caller's own is not doubled.
    out = capturestdout([] { conoutf("unix\n"); conoutf("windows\r\n"); conoutf("%s", ""); });
    // The empty text still prints a line end, which accounts for the second "\r\n" after
    // "windows".
    EXPECT_EQ(out, "unix\r\nwindows\r\n\r\n");
}

TEST(ServerConsole, AFatalErrorPrintsItsTextAndEndsWithStatusMinusOne)
{
    testsupport::tempdir dir;
    std::string file = dir.file("out");
    // A fatal error ends its process, so it runs in a child, which points its own descriptor 1 at
    // a file. The parent's output stays as it was, and the text can be read after the child is
    // gone.
    childprocess::outcome end = childprocess::run([&] {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        fatal("garbage in map");
    }, 10);
    ASSERT_TRUE(end.finished);
    // An exit status keeps only its low eight bits, so -1 arrives as 255.
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(testsupport::readfile(file), "FATAL: garbage in map\r\n");
}

TEST(ServerTextures, EveryNameGivesThePlaceholderSilently)
{
    // Checked first, because with a null placeholder the comparisons below would also hold for a
    // textureload that returned null.
    ASSERT_NE(notexture, nullptr);
    for(const char *name : { "data/textures/core/notexture.png", "no/such/file.png", "<mad>x.jpg", "" })
    {
        Texture *t = nullptr;
        std::string out = capturestdout([&] { t = textureload(name, 3, true, true); });
        EXPECT_EQ(t, notexture) << name;
        EXPECT_EQ(out, "") << name;
    }
    EXPECT_EQ(notexture->w, 1);
    EXPECT_EQ(notexture->h, 1);
}

// The same names as the editor and texture slots of the client give.
TEST(ServerMaterials, NamesGiveTheirMaterialCodes)
{
    // Names match exactly, with case and trailing spaces counting. An unknown, empty or null name
    // gives -1 and not 0, since 0 is the code of air.
    struct { const char *name; int code; } cases[] =
    {
        { "air", 0 }, { "water", 1 }, { "lava", 2 }, { "glass", 3 }, { "noclip", 8 }, { "clip", 16 },
        { "gameclip", 24 }, { "death", 32 }, { "alpha", 128 },
        { "Water", -1 }, { "", -1 }, { "mud", -1 }, { "water ", -1 }, { nullptr, -1 },
    };
    for(auto &c : cases) EXPECT_EQ(findmaterial(c.name), c.code) << (c.name ? c.name : "(null)");
}

TEST_F(serverscript, ScriptsAndMapsFindTheClientsRenderingVariables)
{
    // Name, default, and whether a script may change it (a minimum above
    // the maximum holds a variable at its default).
    struct { const char *name; int def; bool settable; } cases[] =
    {
        { "fog", 2, true }, { "thirdperson", 1, true }, { "gui2d", 1, true }, { "gamespeed", 100, true },
        { "paused", 0, true }, { "shaderdetail", 1, true }, { "envmapradius", 128, true }, { "nolights", 0, false },
        { "blobs", 1, true }, { "shadowmap", 0, true }, { "maxtmus", 0, false }, { "reservevpparams", 16, false },
        { "maxvpenvparams", 0, false }, { "maxvplocalparams", 0, false }, { "maxfpenvparams", 0, false },
        { "maxfplocalparams", 0, false }, { "maxvsuniforms", 0, false }, { "vertwater", 1, true },
        { "reflectdist", 2000, true }, { "waterrefract", 1, true }, { "waterreflect", 1, true },
        { "waterfade", 1, true }, { "caustics", 1, true }, { "waterfallrefract", 0, true }, { "waterfog", 150, true },
        { "lavafog", 50, true }, { "showmat", 1, true }, { "fullbright", 0, true }, { "menuautoclose", 120, true },
        { "outline", 0, true }, { "oqfrags", 8, true }, { "renderpath", 0, false }, { "ati_oq_bug", 0, true },
        { "lightprecision", 32, true }, { "lighterror", 8, true }, { "bumperror", 3, true }, { "lightlod", 0, true },
        { "ambient", 0x191919, true }, { "skylight", 0, true }, { "watercolour", 0x144650, true },
        { "waterfallcolour", 0, true }, { "lavacolour", 0xFF4000, true }, { "mainmenu", 0, false },
    };
    // Ties the table to 43 rows, so adding or removing a variable means changing this number as
    // well.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 43u);
    for(auto &c : cases)
    {
        var::cvar *v = var::get(c.name);
        // Stops the test at a missing variable, as the next lines read through the pointer.
        ASSERT_NE(v, nullptr) << c.name;
        // The values are read before any script here sets one, so they are the defaults.
        EXPECT_EQ(v->curv.i, c.def) << c.name;
        EXPECT_EQ((v->flags & VAR_READONLY) == 0, c.settable) << c.name;
    }
    // Past the server's range a value is clamped; a held one stays.
    std::string log;
    EXPECT_EQ(scriptrun::eval("CAPI.setvar('gamespeed', 150) return CAPI.getvar('gamespeed')", log), "100");
    // Setting a held variable does not stop the script: it goes on to getvar, which still gives 0.
    EXPECT_EQ(scriptrun::eval("CAPI.setvar('mainmenu', 1) return CAPI.getvar('mainmenu')", log), "0");
    EXPECT_EQ(scriptrun::eval("CAPI.setvar('renderpath', 1) return CAPI.getvar('renderpath')", log), "0");
}
