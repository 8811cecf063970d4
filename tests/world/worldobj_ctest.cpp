// The OBJ export of a world on texture slots, as other programs read it:
// the MTL file names each slot's image with '/' (the engine's own names use
// '\', which other tools take for part of a file name), and the OBJ file
// names its MTL file from where it lies, beside it, whatever folder the
// export went to.
#include "objexport.h"
#include "texture.h"

namespace
{
    using namespace objexport;

    TEST_F(worldobj, othertoolsfindthefilesitnames)
    {
        texturereset(0);
        texture("0", "textures/world/floor.png");
        texture("0", "textures/world/stone.png");
        testva t;
        t.addquad(1, vec(0, 0, 0), vec(64, 0, 0), vec(64, 64, 0), vec(0, 64, 0));
        t.addquad(0, vec(0, 0, 64), vec(0, 64, 64), vec(64, 64, 64), vec(64, 0, 64));
        valist.add(t.finish());
        string name = "export/level";
        writeobj(name);
        texturereset(0);
        std::string obj = testsupport::readfile(home.file("export/level.obj"));
        EXPECT_EQ(obj.rfind("# obj file of Drovik 2 level\n\nmtllib level.mtl\n\n", 0), 0u) << obj.substr(0, 80);
        EXPECT_EQ(testsupport::readfile(home.file("export/level.mtl")),
                  "# mtl file of Drovik 2 level\n\n"
                  "newmtl slot0\nmap_Kd data/textures/world/floor.png\n\n"
                  "newmtl slot1\nmap_Kd data/textures/world/stone.png\n\n");
        // With the data tree beside it, assimp finds the material file and
        // both images.
        testsupport::shell("ln -s '" + std::string(KORVEX_SOURCE_DIR) + "/data' '" + home.file("export/data") + "'");
        testsupport::runresult info = testsupport::shell("cd '" + home.file("export") + "' && assimp info level.obj");
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(info.output.find("Failed to open file"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("data/textures/world/floor.png"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("data/textures/world/stone.png"), std::string::npos) << info.output;
    }
}
