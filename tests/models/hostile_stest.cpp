// Hostile model files and names, as a downloaded map or a server could hand
// them over: every count is bounded before anything is allocated and every
// offset and index checked before it is used, so each file is refused with
// a message (or loads only what it can address) and nothing is read or
// written outside what the file holds.
#include "modeltest.h"
#include "models.h"
#include "ragdoll.h"
#include "iqmwriter.h"

#include <sstream>

namespace
{
    // The tests' two boxes on two joints, as tools/makeiqm.cpp writes them.
    iqmwriter::model twobox()
    {
        // Every part of this model is small and known, because the damage cases count on its
        // layout: two joints, one mesh of three vertices, one triangle and one animation of two
        // frames.
        iqmwriter::model m;
        const float base[3] = { 0, 0, 0 }, top[3] = { 0, 0, 8 };
        m.joints = { { "base", -1, iqmwriter::rotation(0, 0, 1, 0, base) }, { "top", 0, iqmwriter::rotation(0, 0, 1, 0, top) } };
        iqmwriter::mesh me;
        me.name = "tri";
        // The vertices land at (0, 0, 0), (1, 0, 4) and (2, 0, 8). The first two hang fully on
        // joint 0 and the last fully on joint 1, so both joints carry something.
        for(int i = 0; i < 3; i++)
        {
            iqmwriter::vertex v = {};
            v.pos[0] = float(i);
            v.pos[2] = float(i * 4);
            v.bones[0] = uint8_t(i == 2);
            v.weights[0] = 255;
            me.verts.push_back(v);
        }
        me.tris = { 0, 1, 2 };
        m.meshes = { me };
        // Two frames are the least that show movement: the top joint gets 0 in the first and 0.5
        // in the second, while the base stays put.
        iqmwriter::anim a = { "sway", {} };
        for(int f = 0; f < 2; f++)
            a.frames.push_back({ iqmwriter::rotation(0, 0, 1, 0, base), iqmwriter::rotation(1, 0, 0, f * 0.5f, top) });
        m.anims = { a };
        return m;
    }

    uint32_t u32(const std::vector<uint8_t> &b, size_t at)
    {
        // Reads four bytes, lowest first. The top byte is widened to uint32_t before its shift,
        // since a byte of 128 or more moved up 24 bits does not fit a signed int. There is no
        // range check: at + 3 must lie inside the vector.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
    }

    void setu32(std::vector<uint8_t> &b, size_t at, uint32_t v)
    {
        // The inverse of u32, lowest byte first: 0x10005 is stored as 05 00 01 00. The four bytes
        // must already exist, as nothing is grown here.
        for(int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
    }

    // Header fields by byte offset.
    enum
    {
        // The OFS_ fields hold positions of tables, so a record is reached in two steps: u32(b,
        // OFS_JOINTS) gives the start of the joints, and the field's offset within the record is
        // added to that.
        VERSION = 16, FILESIZE = 20, NUM_TEXT = 28, OFS_TEXT = 32, NUM_MESHES = 36, OFS_MESHES = 40, NUM_VERTEXARRAYS = 44,
        OFS_VERTEXARRAYS = 52, OFS_TRIANGLES = 60, NUM_JOINTS = 68, OFS_JOINTS = 72, NUM_POSES = 76, NUM_FRAMES = 92,
        NUM_FRAMECHANNELS = 96
    };

    // One way to spoil a good file, with a piece of the message its refusal must print.
    struct iqmcase
    {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing; whatever
        // they need they read from the file itself.
        void (*damage)(std::vector<uint8_t> &);
        const char *message;
    };

    // Record sizes are written out as numbers: 44 bytes a joint, 20 a vertex array. So OFS_JOINTS
    // + 44 + 4 is the second joint's parent, and 3 * 20 + 16 is the data offset of the fourth
    // vertex array. The wrapping counts are picked to look small in 32 bits: 0xAAAAAAAB meshes of
    // 24 bytes come to 8, and 0x80000001 channels times 2 frames times 2 bytes come to 4. A bounds
    // check done in 32 bits would let both through.
    const iqmcase IQMCASES[] = {
        { "shorter than its header", [](std::vector<uint8_t> &b) { b.resize(50); }, "shorter than its header" },
        { "version 2", [](std::vector<uint8_t> &b) { setu32(b, VERSION, 2); }, "it is IQM version 2; only version 1 is read" },
        { "another magic", [](std::vector<uint8_t> &b) { b[0] = 'X'; }, "it is no IQM file" },
        { "a declared size below the header's", [](std::vector<uint8_t> &b) { setu32(b, FILESIZE, 100); },
          "shorter than its header" },
        { "a declared size above 16 MiB", [](std::vector<uint8_t> &b) { setu32(b, FILESIZE, (16 << 20) + 1); },
          "claims more than 16 MiB" },
        { "a body shorter than declared", [](std::vector<uint8_t> &b) { setu32(b, FILESIZE, u32(b, FILESIZE) + 64); },
          "shorter than it claims" },
        { "a mesh count past the end", [](std::vector<uint8_t> &b) { setu32(b, NUM_MESHES, 0x10000000); },
          "meshes lie outside the file" },
        { "mesh records whose size wraps 32 bits", [](std::vector<uint8_t> &b) { setu32(b, NUM_MESHES, 0xAAAAAAAB); },
          "meshes lie outside the file" },
        { "a text block past the end", [](std::vector<uint8_t> &b) { setu32(b, NUM_TEXT, 0x7FFFFFFF); },
          "text lies outside the file" },
        { "a joint name beyond the text",
          [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_JOINTS), u32(b, NUM_TEXT) + 3); }, "does not end in the text" },
        { "a mesh named by the text's last name, left unterminated",
          [](std::vector<uint8_t> &b)
          {
              // Overwrites the terminator that closes the whole text block, so a name running up
              // to the end has nothing to stop it.
              b[u32(b, OFS_TEXT) + u32(b, NUM_TEXT) - 1] = 'x';
              // The name is the first field of a mesh record. Starting five bytes before the end,
              // the length of "sway" with its terminator, it begins inside the text but does not
              // finish there.
              setu32(b, u32(b, OFS_MESHES), u32(b, NUM_TEXT) - 5);
          },
          "does not end in the text" },
        { "a joint that is its own parent", [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_JOINTS) + 44 + 4, 1); },
          "comes before its parent" },
        { "a triangle corner outside its mesh", [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_TRIANGLES) + 4, 0x10005); },
          "names a vertex outside its mesh" },
        { "a vertex weighted to a missing bone",
          [](std::vector<uint8_t> &b) { b[u32(b, u32(b, OFS_VERTEXARRAYS) + 3 * 20 + 16)] = 9; },
          "weighted to a bone that does not exist" },
        { "no positions", [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_VERTEXARRAYS), 9); }, "no positions" },
        { "no texture coordinates", [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_VERTEXARRAYS) + 20, 9); },
          "no positions or texture coordinates" },
        { "a normal array of two components", [](std::vector<uint8_t> &b) { setu32(b, u32(b, OFS_VERTEXARRAYS) + 2 * 20 + 12, 2); },
          "wrong format" },
        { "frames whose size wraps 32 bits", [](std::vector<uint8_t> &b) { setu32(b, NUM_FRAMECHANNELS, 0x80000001); },
          "frames lie outside the file" },
        { "vertex arrays past the end", [](std::vector<uint8_t> &b) { setu32(b, NUM_VERTEXARRAYS, 0x01000000); },
          "vertex arrays lie outside the file" },
    };

    // Built from iterators rather than a C string, so the zero bytes of a binary file are kept.
    std::string bytes(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

    // How often a refusal was said: once is enough.
    size_t times(const std::string &printed, const std::string &message)
    {
        // The search moves on by one character after each hit. An empty message would match at
        // every position, which is why callers with an optional message test it first.
        size_t n = 0;
        for(size_t at = printed.find(message); at != std::string::npos; at = printed.find(message, at + 1)) n++;
        return n;
    }
}

// Each case spoils one thing in a copy of a file that loads, so the refusal can only come from
// that change. The untouched file is loaded at the end to prove the starting point was good.
TEST_F(modelfixture, damagediqmfilesarerefused)
{
    std::vector<uint8_t> good = iqmwriter::write(twobox());
    int n = 0;
    for(const iqmcase &c : IQMCASES)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, or the damage of earlier cases would pile up and the first of
        // them would answer for all.
        std::vector<uint8_t> b = good;
        c.damage(b);
        // Each case gets its own model name: a refused model is remembered by name and would not
        // be read a second time. No script is written, so the file is found by bearing the name of
        // its folder.
        defformatstring(name)("hostile/iqm%d", n++);
        writehome(std::string("data/models/") + name + "/" + strrchr(name, '/') + ".iqm", bytes(b));
        printed.clear();
        EXPECT_EQ(load(name), nullptr) << printed;
        EXPECT_EQ(times(printed, c.message), 1u) << printed;
    }
    // The undamaged file loads, and one of exactly 16 MiB too.
    writehome("data/models/hostile/good/good.iqm", bytes(good));
    EXPECT_NE(load("hostile/good"), nullptr) << printed;
    std::vector<uint8_t> padded = good;
    padded.resize(16 << 20, 0);
    // The declared size has to grow along with the body. This is the highest size accepted,
    // 16777216 bytes; the case in the table that is refused claims one byte more.
    setu32(padded, FILESIZE, 16 << 20);
    writehome("data/models/hostile/padded/padded.iqm", bytes(padded));
    EXPECT_NE(load("hostile/padded"), nullptr) << printed;
}

TEST_F(modelfixture, iqmanimationsneedaposeforeverybone)
{
    std::vector<uint8_t> b = iqmwriter::write(twobox());
    // The file has two joints, so one pose leaves the second without any. Only the count changes;
    // the mesh stays as it was.
    setu32(b, NUM_POSES, 1);
    writehome("data/models/hostile/poses/poses.iqm", bytes(b));
    // The part after the colon picks the animation by its name in the file.
    writehome("data/models/hostile/poses/iqm.lua", "iqm.load('poses.iqm') iqm.anim('idle', 'poses.iqm:sway')");
    animmodel *m = load("hostile/poses");
    // The same file serves as mesh and as animation, and only the animation is turned down, so the
    // model itself must still load.
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_NE(printed.find("fewer poses than bones"), std::string::npos) << printed;
    EXPECT_NE(printed.find("could not load iqm anim file"), std::string::npos) << printed;
    // No frames at all may be left behind by the failed animation, not even for the one bone that
    // had a pose.
    EXPECT_EQ(modeltest::skeletonof(m)->numframes, 0);
}

// 65536 vertices are as many as a 16-bit index can tell apart. Each format gets a file just or
// well above that, built so that no other check could refuse it first.
TEST_F(modelfixture, ameshofmorethan65536verticesisrefusedineveryformat)
{
    // OBJ: 65538 positions, three to a triangle.
    std::ostringstream obj;
    // Every position has its own x and is used by one corner only, so merging equal corners cannot
    // bring the count down. 65538 is the first multiple of three above the limit.
    for(int i = 0; i < 65538; i++) obj << "v " << i << " " << (i % 7) << " 0\n";
    for(int i = 1; i <= 65538; i += 3) obj << "f " << i << " " << i + 1 << " " << i + 2 << "\n";
    writehome("data/models/hostile/bigobj/tris.obj", obj.str());
    EXPECT_EQ(load("hostile/bigobj"), nullptr);
    // Only the start of the output is shown on failure, to keep the report readable.
    EXPECT_NE(printed.find("more than 65536 vertices is refused"), std::string::npos) << printed.substr(0, 500);

    // IQM: one mesh of 70000 vertices.
    iqmwriter::model big = twobox();
    // A reference, so the changes below go into the model that is written.
    iqmwriter::mesh &me = big.meshes[0];
    me.verts.resize(70000, me.verts[0]);
    // The corner 69999 is the last of the 70000 vertices and therefore valid; the refusal has to
    // come from the vertex count and not from the index check.
    me.tris = { 0, 1, 69999 };
    writehome("data/models/hostile/bigiqm/bigiqm.iqm", bytes(iqmwriter::write(big)));
    printed.clear();
    EXPECT_EQ(load("hostile/bigiqm"), nullptr);
    EXPECT_NE(printed.find("more than 65536 vertices"), std::string::npos) << printed;

    // SMD: one material's triangles with 65538 distinct corners.
    std::ostringstream smd;
    smd << "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n";
    // 21846 triangles of three corners make 65538. They all name the same material, which keeps
    // them in one mesh.
    for(int t = 0; t < 21846; t++)
    {
        smd << "m.png\n";
        // The triangle number and the corner number form the position, so no two corners are
        // alike.
        for(int k = 0; k < 3; k++) smd << "0 " << t << " " << k << " 0 0 0 1 0 0\n";
    }
    smd << "end\n";
    writehome("data/models/hostile/bigsmd/bigsmd.smd", smd.str());
    printed.clear();
    EXPECT_EQ(load("hostile/bigsmd"), nullptr);
    EXPECT_NE(printed.find("more than 65536 vertices is refused"), std::string::npos) << printed;
}

namespace
{
    const char *const MD5HEAD = "MD5Version 10\nnumJoints 2\nnumMeshes 1\n";
    const char *const MD5JOINTS = "joints {\n\t\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"tip\" 0 ( 0 0 8 ) ( 0 0 0 )\n}\n";

    // Puts one mesh behind the two good joints. Each argument is a whole block with its own count
    // line, so a test can spoil one block and leave the other two intact.
    std::string md5mesh(const std::string &verts, const std::string &tris, const std::string &weights)
    {
        return std::string(MD5HEAD) + MD5JOINTS + "mesh {\n" + verts + tris + weights + "}\n";
    }

    // After the texture coordinates come the first weight and the number of weights: vertex 2 uses
    // one weight, starting at weight 2.
    const std::string GOODVERTS = "numverts 3\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 1 0 ) 1 1\nvert 2 ( 0 1 ) 2 1\n";
    const std::string GOODTRIS = "numtris 1\ntri 0 0 1 2\n";
    // The second number of a weight is its joint, so the first two follow "root" and the third
    // follows "tip".
    const std::string GOODWEIGHTS = "numweights 3\nweight 0 0 1 ( 0 0 0 )\nweight 1 0 1 ( 1 0 0 )\nweight 2 1 1 ( 0 0 1 )\n";

    // A case for a text format. The file name serves for the folder too, and an empty message
    // means that only the refusal is checked, not what is said about it.
    struct textcase
    {
        const char *name, *file, *message;
        std::string text;
    };
}

TEST_F(modelfixture, damagedmd5meshesarerefused)
{
    // The spoiled indices are all numbers that parse well and only point too far: joint 7 of two,
    // weights 2 to 60001 of three, vertex 9 of three.
    const textcase cases[] = {
        { "more than 255 joints", "m1", "more than 255 joints are refused",
          "MD5Version 10\nnumJoints 300\nnumMeshes 1\n" + std::string(MD5JOINTS) },
        { "a joint after its parent's place", "m2", "has no parent before it",
          std::string(MD5HEAD) + "joints {\n\t\"root\" 1 ( 0 0 0 ) ( 0 0 0 )\n\t\"tip\" 0 ( 0 0 8 ) ( 0 0 0 )\n}\n" },
        { "a weight on a missing joint", "m3", "a mesh names a vertex, weight or joint that does not exist",
          md5mesh(GOODVERTS, GOODTRIS, "numweights 3\nweight 0 0 1 ( 0 0 0 )\nweight 1 7 1 ( 1 0 0 )\nweight 2 1 1 ( 0 0 1 )\n") },
        { "a vertex's weights past the last", "m4", "a mesh names a vertex, weight or joint that does not exist",
          md5mesh("numverts 3\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 1 0 ) 1 1\nvert 2 ( 0 1 ) 2 60000\n", GOODTRIS, GOODWEIGHTS) },
        { "a triangle corner past the vertices", "m5", "a mesh names a vertex, weight or joint that does not exist",
          md5mesh(GOODVERTS, "numtris 1\ntri 0 0 1 9\n", GOODWEIGHTS) },
        { "version 11", "m6", "", "MD5Version 11\n" },
    };
    for(const textcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        writehome(std::string("data/models/hostile/") + c.file + "/" + c.file + ".md5mesh", c.text);
        printed.clear();
        EXPECT_EQ(load(std::string("hostile/") + c.file), nullptr) << printed;
        if(*c.message) { EXPECT_EQ(times(printed, c.message), 1u) << printed; }
    }
    // Counts beyond what a mesh can hold, or beyond what the rest of the
    // file could (a record a line), are cut before anything is made: the
    // short file gets a few vertices, the one padded to a megabyte the most
    // a mesh has.
    const std::string huge = md5mesh("numverts 2000000000\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 1 0 ) 1 1\nvert 2 ( 0 1 ) 2 1\n",
                                     "numtris 2000000000\ntri 0 0 1 2\n", "numweights 2000000000\n" + GOODWEIGHTS.substr(13));
    // The 13 characters cut from GOODWEIGHTS are its own count line, "numweights 3" and the line
    // break, which the huge count replaces.
    writehome("data/models/hostile/m7/m7.md5mesh", huge);
    // The padding is a single comment line, yet it raises the vertex count from a few to the
    // maximum, so the bound goes by the bytes left in the file and not by its lines.
    writehome("data/models/hostile/m8/m8.md5mesh", huge + "// " + std::string(1 << 20, '.') + "\n");
    animmodel *m = load("hostile/m7");
    ASSERT_NE(m, nullptr) << printed;
    // The three vertices that are really written must survive the cut; the upper bound shows that
    // the claimed two billion were not believed.
    EXPECT_GE(modeltest::countsof(m).meshes[0].verts, 3);
    EXPECT_LT(modeltest::countsof(m).meshes[0].verts, 64);
    m = load("hostile/m8");
    ASSERT_NE(m, nullptr) << printed;
    EXPECT_EQ(modeltest::countsof(m).meshes[0].verts, 65536);
}

// One script loads three animations for a good mesh: the first has bad parts that are skipped, the
// other two are refused whole. The frame count then tells which of them left anything behind.
TEST_F(modelfixture, md5animationsonlyreachwhattheyhold)
{
    writehome("data/models/hostile/a1/a1.md5mesh", md5mesh(GOODVERTS, GOODTRIS, GOODWEIGHTS));
    // A frame number past the frames, a start past the components and a
    // frame before the base frame are passed over; the rest of the file loads.
    writehome("data/models/hostile/a1/a1.md5anim",
              "MD5Version 10\nnumFrames 2\nnumJoints 2\nnumAnimatedComponents 1\n"
              "frame 0 {\n0.5\n}\n"
              "hierarchy {\n\t\"root\" -1 0 0\n\t\"tip\" 0 8 7\n}\n"
              "baseframe {\n( 0 0 0 ) ( 0 0 0 )\n( 0 0 8 ) ( 0 0 0 )\n}\n"
              "frame 9 {\n0.5\n}\nframe -1 {\n0.5\n}\nframe 1 {\n0.5 0.5 0.5 0.5\n}\n");
    // A hundred million frames are claimed and none follow, so the count must be turned down
    // before frames are made for it.
    writehome("data/models/hostile/a1/a2.md5anim", "MD5Version 10\nnumFrames 100000000\nnumJoints 2\n"
              "baseframe {\n( 0 0 0 ) ( 0 0 0 )\n( 0 0 8 ) ( 0 0 0 )\n}\n");
    // Three joints do not fit the mesh's two.
    writehome("data/models/hostile/a1/a3.md5anim", "MD5Version 10\nnumFrames 1\nnumJoints 3\n");
    writehome("data/models/hostile/a1/md5.lua",
              "md5.load('a1.md5mesh') md5.anim('idle', 'a1.md5anim') md5.anim('dying', 'a2.md5anim') md5.anim('pain', 'a3.md5anim')");
    animmodel *m = load("hostile/a1");
    ASSERT_NE(m, nullptr) << printed;
    skelmodel::skeleton *s = modeltest::skeletonof(m);
    // Two is the count declared by a1.md5anim. The skipped frames 9 and -1 add nothing to it.
    EXPECT_EQ(s->numframes, 2) << "only the first animation was taken";
    EXPECT_NE(printed.find("could not load md5 anim file data/models/hostile/a1/a2.md5anim"), std::string::npos) << printed;
    EXPECT_NE(printed.find("could not load md5 anim file data/models/hostile/a1/a3.md5anim"), std::string::npos) << printed;
    // The tip's start index lies past the one component: it keeps its base pose.
    EXPECT_EQ(s->framebones[1 * 2 + 1].real, s->framebones[1].real);
}

TEST_F(modelfixture, damagedsmdfilesarerefused)
{
    std::ostringstream manybones;
    manybones << "version 1\nnodes\n";
    // 256 bones in a proper chain, each the child of the one before and the first with parent -1,
    // so the number of bones is the only thing wrong.
    for(int i = 0; i < 256; i++) manybones << i << " \"b" << i << "\" " << i - 1 << "\n";
    manybones << "end\n";
    const textcase cases[] = {
        { "more than 255 bones", "s1", "more than 255 bones are refused", manybones.str() },
        { "a parent listed after its child", "s2", "bone 0 comes before its parent",
          "version 1\nnodes\n0 \"a\" 1\n1 \"b\" -1\nend\n" },
        { "version 2", "s3", "", "version 2\n" },
    };
    for(const textcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        writehome(std::string("data/models/hostile/") + c.file + "/" + c.file + ".smd", c.text);
        printed.clear();
        EXPECT_EQ(load(std::string("hostile/") + c.file), nullptr) << printed;
        if(*c.message) { EXPECT_EQ(times(printed, c.message), 1u) << printed; }
    }
}

TEST_F(modelfixture, smdweightsandtimesonlyreachwhatexists)
{
    // Two usable bones and two that are not: number 256 is past the highest allowed, 255, and
    // number 2 has no name.
    const char *nodes = "version 1\nnodes\n0 \"root\" -1\n1 \"arm\" 0\n256 \"far\" 0\n2 \"\" 0\nend\n";
    // Links to missing bones and a vertex on a missing parent weigh nothing.
    writehome("data/models/hostile/w1/w1.smd", std::string(nodes) +
              "skeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 4 0 0 0\n9 1 1 1 0 0 0\nend\ntriangles\nm.png\n"
              "0 0 0 0 0 0 1 0 0 2 99 0.5 -3 0.5\n50 1 0 0 0 0 1 1 0\n1 0 0 4 0 0 1 0 1 1 0 0.25\nend\n");
    // A time that would make a billion frames is refused; bone lines before
    // the first time are passed over.
    writehome("data/models/hostile/w1/far.smd", std::string(nodes) + "skeleton\ntime 2000000000\nend\n");
    // The line for bone 0 stands before any time and so belongs to no frame. Time 1 lists only the
    // arm.
    writehome("data/models/hostile/w1/early.smd", std::string(nodes) +
              "skeleton\n0 5 5 5 0 0 0\ntime 0\n0 0 0 0 0 0 0\n1 0 0 4 0 0 0\ntime 1\n1 0 0 4 1 0 0\nend\n");
    // The refused animation comes first, so the good one after it also shows that the script goes
    // on.
    writehome("data/models/hostile/w1/smd.lua", "smd.load('w1.smd') smd.anim('dying', 'far.smd') smd.anim('idle', 'early.smd')");
    animmodel *m = load("hostile/w1");
    ASSERT_NE(m, nullptr) << printed;
    skelmodel::skeleton *s = modeltest::skeletonof(m);
    EXPECT_EQ(s->numbones, 2) << "bone 256 and the unnamed one are left out";
    EXPECT_NE(printed.find("could not load smd anim file data/models/hostile/w1/far.smd"), std::string::npos) << printed;
    // Both frames come from early.smd, at times 0 and 1; far.smd must leave none.
    EXPECT_EQ(s->numframes, 2);
    EXPECT_EQ(s->framebones[0].real, quat(0, 0, 0, 1)) << "the early line did not move the root";
    // The casts rely on an SMD model being skeletal; the mesh group's blend combinations are
    // reached only through the derived type.
    skelmodel::skelmeshgroup *g = (skelmodel::skelmeshgroup *)m->parts[0]->meshes;
    skelmodel::skelmesh *mesh = (skelmodel::skelmesh *)g->meshes[0];
    ASSERT_EQ(mesh->numverts, 3);
    // Only slots with a weight are checked, as a bone number without weight moves nothing. Each
    // that counts must be bone 0 or 1, though the file names 99, -3 and 50.
    loopv(g->blendcombos) loopk(4) if(g->blendcombos[i].weights[k]) { EXPECT_LT(g->blendcombos[i].bones[k], 2); }
}

// The lines are malformed in ways a reader could trip over: numbers that are not finite, corners
// out of range, a face with no corners and one with a part too many. The model must still load,
// with its indices and numbers in range.
TEST_F(modelfixture, hostileobjlinesreadasnothing)
{
    writehome("data/models/hostile/o1/tris.obj",
              "v nan inf 1e999\nv 1 2 3\nv 4 5 6\nvt 0 0 9 9\n"
              "f 1/1/1 2/2/2 3 # a comment ends the face\n"
              "f 99 -100 0 1/ 2//5\nf\nf 1/1/1/1 2 3\ng  spaced name  \nf 1 2 3\n");
    animmodel *m = load("hostile/o1");
    ASSERT_NE(m, nullptr) << printed;
    modeltest::counts c = modeltest::countsof(m);
    // Stops the test here if the count is off, because both meshes are indexed next. The group
    // line splits the file: faces before it go to an unnamed mesh, the last face to the named one.
    ASSERT_EQ(c.meshes.size(), 2u);
    EXPECT_EQ(c.meshes[0].name, "");
    EXPECT_EQ(c.meshes[1].name, "spaced name");
    vertmodel::vertmesh *first = (vertmodel::vertmesh *)m->parts[0]->meshes->meshes[0];
    // A face of five corners is cut into a fan of 5 - 2 = 3 triangles, even where its corners are
    // absent. With the first face that makes 4, so the bare "f" and the face with four slash parts
    // add none.
    EXPECT_EQ(first->numtris, 4) << "one of the first face, three of the fan with absent corners";
    EXPECT_EQ(first->numverts, 5);
    loopi(first->numverts) loopk(3) EXPECT_TRUE(std::isfinite(first->verts[i].pos[k]));
    EXPECT_EQ(first->verts[0].pos, vec(0, 0, 0)) << "numbers that are not finite read as 0";
    // Only names ending in .obj, in any case, are read.
    writehome("data/models/hostile/o2/o2.ob", "v 0 0 0\n");
    writehome("data/models/hostile/o2/obj.lua", "obj.load('o2.ob')");
    writehome("data/models/hostile/o3/o3.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writehome("data/models/hostile/o3/obj.lua", "obj.load('o3.OBJ')");
    printed.clear();
    EXPECT_EQ(load("hostile/o2"), nullptr);
    // The message tells the two refusals apart: an OBJ that was read and held no faces would be
    // refused for that reason instead.
    EXPECT_NE(printed.find("could not load data/models/hostile/o2/o2.ob"), std::string::npos) << printed;
    EXPECT_NE(load("hostile/o3"), nullptr) << printed;
}

// Names that climb out of the folder, start at the root or hold characters such as a dot, space,
// backslash or semicolon must be refused before they become part of a path.
TEST_F(modelfixture, modelnamesthatwouldleavethemodelfolderarerefused)
{
    const char *const refused[] = { "../test/bar", "/tmp/model", "test/../test/bar", "a.b", "a b", "a\\b", "", "test/bar;x" };
    for(const char *name : refused)
    {
        SCOPED_TRACE(name);
        printed.clear();
        EXPECT_EQ(load(name), nullptr);
        // The empty name has to be refused as well, but no message is asked of it.
        if(*name) { EXPECT_NE(printed.find("model name refused"), std::string::npos) << printed; }
    }
    printed.clear();
    // This name was already refused in the loop, and the output has been cleared since, so a
    // second report would show up here.
    load("../test/bar");
    EXPECT_EQ(printed.find("model name refused"), std::string::npos) << "reported once";
    // A name too long for a model, asked for twice: reported once, cut.
    std::string toolong(300, 'a');
    load(toolong);
    load(toolong);
    // Keeps the place of the first report, so the search further down can start just behind it and
    // find only a second one.
    size_t first = printed.find("model name refused: " + std::string(128, 'a'));
    EXPECT_NE(first, std::string::npos) << printed;
    // 128 letters were found above and 129 are not, which pins the cut at exactly 128 characters.
    EXPECT_EQ(printed.find(std::string(129, 'a')), std::string::npos) << printed;
    EXPECT_EQ(printed.find("model name refused", first + 1), std::string::npos) << "reported once";
    // A proper name still loads after all the refusals.
    EXPECT_NE(load("test/bar"), nullptr);
}

// By the time the script raises its error it has added two parts. They must be dropped before the
// loader falls back on the folder's default file, or the model would have three.
TEST_F(modelfixture, ascriptthatfailsafteraddingpartsleavesonlythedefaultpart)
{
    writehome("data/models/hostile/failing/tris.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writehome("data/models/hostile/failing/obj.lua",
              "obj.load('../../test/plain/tris.obj') obj.load('tris.obj') error('broken')");
    animmodel *m = load("hostile/failing");
    ASSERT_NE(m, nullptr) << printed;
    ASSERT_EQ(m->parts.length(), 1) << "the script's two parts are gone";
    // The numbering of parts starts again at 0 with the fallback.
    EXPECT_EQ(m->parts[0]->index, 0);
    EXPECT_EQ(modeltest::countsof(m).meshes[0].verts, 3) << "the default tris.obj";
}

TEST_F(modelfixture, linksthatwouldclosealoopofpartsarerefused)
{
    // All three parts come from one mesh file and share its skeleton, so the tag set after the
    // first load is there for the later parts too.
    writehome("data/models/hostile/loop/bar.md5mesh", testsupport::readfile("tests/models/fixtures/data/models/test/bar/bar.md5mesh"));
    writehome("data/models/hostile/loop/md5.lua",
              "md5.load('bar.md5mesh') md5.tag('tip', 'end', 0, 0, 8, 0, 0, 0)\n"
              "md5.load('bar.md5mesh') md5.load('bar.md5mesh')\n"
              "md5.link(0, 1, 'end') md5.link(1, 2, 'end') md5.link(2, 0, 'end') md5.link(1, 1, 'end')\n");
    animmodel *m = load("hostile/loop");
    ASSERT_NE(m, nullptr) << printed;
    // The links 0 to 1 and 1 to 2 stand. The link from 2 back to 0 would close the circle and the
    // one from 1 to itself is the shortest loop; these are the two refusals counted below.
    EXPECT_EQ(m->parts[0]->links.length(), 1);
    EXPECT_EQ(m->parts[1]->links.length(), 1);
    EXPECT_EQ(m->parts[2]->links.length(), 0);
    size_t refusals = 0;
    for(size_t at = printed.find("could not link model hostile/loop"); at != std::string::npos;
        at = printed.find("could not link model hostile/loop", at + 1)) refusals++;
    EXPECT_EQ(refusals, 2u) << printed;
    // The bounds of the chain are those of three linked ribbons, found in
    // finite time.
    vec center, radius;
    m->calcbb(0, center, radius);
    EXPECT_GT(radius.z, 2);
}

// Each case gives the ragdoll one reference or count that does not hold. The model must load all
// the same, with the ragdoll marked as not valid.
TEST_F(modelfixture, aragdollnamingwhatitlacksisdisabled)
{
    struct rdcase
    {
        // Empty commands stand for the working ragdoll given inside the loop, the control case.
        const char *name, *commands;
        bool valid;
    };
    // With three vertices the valid numbers are 0 to 2, so an eye at 3 is the first one past them.
    // The case of two vertices names vertex 1 twice in its triangle, so that only the number of
    // vertices is short.
    const rdcase cases[] = {
        { "the fixture's own", "", true },
        { "two vertices", "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdtri(0,1,1)", false },
        { "no triangle", "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1)", false },
        { "a triangle of a missing vertex", "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1) CAPI.rdtri(0,1,5)", false },
        { "a joint of a missing bone",
          "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1) CAPI.rdtri(0,1,2) CAPI.rdjoint(9, 0, '0', '1', '2')", false },
        { "a joint of a missing triangle",
          "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1) CAPI.rdtri(0,1,2) CAPI.rdjoint(1, 3, '0', '1', '2')", false },
        { "a distance limit of a missing vertex",
          "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1) CAPI.rdtri(0,1,2) CAPI.rdlimitdist(0, -1, 1, 2)", false },
        { "an eye past the vertices",
          "CAPI.rdvert(0,0,0,1) CAPI.rdvert(0,0,8,1) CAPI.rdvert(1,0,8,1) CAPI.rdtri(0,1,2) CAPI.rdeye(3)", false },
    };
    std::string mesh = testsupport::readfile("tests/models/fixtures/data/models/test/bar/bar.md5mesh");
    int n = 0;
    for(const rdcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string dir = "data/models/hostile/rd" + std::to_string(n);
        // Each its own mesh file: a group, with its skeleton and ragdoll,
        // is shared by its file name.
        writehome(dir + "/rd.md5mesh", mesh);
        writehome(dir + "/md5.lua", std::string("md5.load('rd.md5mesh') ") +
                  (*c.commands ? c.commands : "CAPI.rdvert(0, 0, 0, 1) CAPI.rdvert(0, 0, 16, 1) CAPI.rdvert(2, 0, 16, 1) "
                                              "CAPI.rdtri(0, 1, 2) CAPI.rdjoint(1, 0, '0', '1', '2')"));
        printed.clear();
        animmodel *m = load("hostile/rd" + std::to_string(n++));
        ASSERT_NE(m, nullptr) << printed;
        skelmodel::skeleton *s = modeltest::skeletonof(m);
        ASSERT_NE(s->ragdoll, nullptr);
        // Loaded is set even for a ragdoll that fails the check; whether it may be used is told by
        // valid alone.
        EXPECT_TRUE(s->ragdoll->loaded);
        EXPECT_EQ(s->ragdoll->valid, c.valid) << printed;
        if(!c.valid) { EXPECT_NE(printed.find("is disabled"), std::string::npos) << printed; }
    }
}
