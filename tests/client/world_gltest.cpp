// The world as a start-up script of the real client program sees it: new
// maps of each size, enlarging and shrinking (which need edit mode), the OBJ
// export into the home directory and the map upload (which needs a current
// map, set only when a server names one).
#include "clienttest.h"

using clienttest::quitscript;
using clienttest::runclient;
using testsupport::fileexists;
using testsupport::readfile;

namespace
{
    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    // Runs the client with a start-up script; the exit status must be 0.
    testsupport::runresult runscript(const testsupport::tempdir &dir, const std::string &body)
    {
        testsupport::runresult r = runclient(dir.file("home"), { "-x" + quitscript(dir.path, body) });
        EXPECT_EQ(r.status, 0) << r.output;
        return r;
    }

    const char ECHOSIZE[] = "local function size(what) CAPI.echo(what .. ' ' .. CAPI.getvar('mapsize')) end\n";
}

TEST(ClientWorld, NewMapsTakeTheirSizeFromTheScaleWithinItsLimits)
{
    struct sizecase { int scale, size; };
    const sizecase cases[] = { { 11, 2048 }, { 10, 1024 }, { 16, 65536 }, { 9, 1024 }, { 17, 65536 }, { 13, 8192 } };
    std::string body = ECHOSIZE;
    for(const sizecase &c : cases) body += "CAPI.newmap(" + std::to_string(c.scale) + ") size('scale " + std::to_string(c.scale) + " gives')\n";
    testsupport::tempdir dir;
    testsupport::runresult r = runscript(dir, body);
    for(const sizecase &c : cases)
    {
        std::string line = "scale " + std::to_string(c.scale) + " gives " + std::to_string(c.size) + "\n";
        EXPECT_TRUE(has(r.output, line)) << line << r.output;
    }
}

// The client starts outside edit mode and a script has no way into it yet.
TEST(ClientWorld, OutsideEditModeTheWorldKeepsItsSize)
{
    testsupport::tempdir dir;
    testsupport::runresult r = runscript(dir, std::string(ECHOSIZE) +
        "CAPI.newmap(11)\n"
        "CAPI.mapenlarge() size('after enlarging')\n"
        "CAPI.shrinkmap() size('after shrinking')\n");
    EXPECT_TRUE(has(r.output, "mapenlarge only allowed in edit mode\nafter enlarging 2048\n")) << r.output;
    EXPECT_TRUE(has(r.output, "operation only allowed in edit mode\nafter shrinking 2048\n")) << r.output;
}

TEST(ClientWorld, TheObjExportLandsInTheHomeDirectory)
{
    testsupport::tempdir dir;
    runscript(dir, "CAPI.newmap(11)\nCAPI.writeobj('exported')\n");
    std::string obj = readfile(dir.file("home/exported.obj"));
    EXPECT_TRUE(has(obj, "mtllib exported.mtl\n")) << obj;
    EXPECT_TRUE(fileexists(dir.file("home/exported.mtl")));
    // Names that leave the home directory write nothing.
    runscript(dir, "CAPI.newmap(11)\nCAPI.writeobj('../escaped')\n");
    EXPECT_FALSE(fileexists(dir.file("escaped.obj")));
}

TEST(ClientWorld, UploadingWithoutACurrentMapSavesNothing)
{
    testsupport::tempdir dir;
    testsupport::runresult r = runscript(dir,
        "CAPI.newmap(11)\n"
        "CAPI.echo('map name [' .. CAPI.mapname() .. ']')\n"
        "CAPI.do_upload()\n"
        "CAPI.echo('upload returned')\n");
    EXPECT_TRUE(has(r.output, "map name []\n")) << r.output;
    EXPECT_TRUE(has(r.output, "[[ERROR]] - There is no current map to upload.\n")) << r.output;
    EXPECT_TRUE(has(r.output, "Compilation failed: There is no current map to upload.\n")) << r.output;
    EXPECT_TRUE(has(r.output, "upload returned")) << r.output;
    testsupport::runresult written = testsupport::shell("find '" + dir.file("home") + "' -name '*.ogz' -o -name '*.json'");
    EXPECT_EQ(written.output, "");
}
