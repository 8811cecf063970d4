// Generated visibility sets in the frame: from inside each room of the
// rooms fixture, looking four ways, the picture with the sets is the
// picture without them (the sets hide nothing that shows), no more arrays
// are drawn with them, and from the sealed room fewer are.
#include "cullworld.h"
#include "pvsworld.h"
#include "pvs.h"
#include "pvsbuild.h"
#include "pvsview.h"
#include "rendercull.h"
#include "localplayer.h"
#include "stdoutcapture.h"

namespace
{
    using namespace cullworld;

    struct pvsframes : culltest
    {
        void TearDown() override
        {
            capturestdout([] { clearpvs(); });
            usepvs = 1;
            culltest::TearDown();
        }

        // Each leaf takes one of the three colours by where it lies, so an
        // array left out shows as a change of colour, not just of shade.
        static void paint(cube *c, const ivec &co, int size)
        {
            loopi(8)
            {
                ivec o(i, co, size);
                if(c[i].children)
                {
                    paint(c[i].children, o, size / 2);
                    continue;
                }
                int colour = 1 + (o.x / 32 + 2 * (o.y / 32) + o.z / 32) % 3;
                loopj(6) c[i].texture[j] = ushort(colour);
            }
        }

        static int listedarrays()
        {
            int n = 0;
            for(const vtxarray *va = visibleva; va; va = va->next) n++;
            return n;
        }

        // One frame from the camera at o looking along yaw, as the camera
        // set-up chooses the view cell; the arrays it took.
        std::vector<uchar> view(const vec &o, float yaw, int &arrays)
        {
            place(o, yaw);
            dynent *oldplayer = player;
            player = &cam;
            recomputecamera();
            player = oldplayer;
            std::vector<uchar> f = frame();
            arrays = listedarrays();
            return f;
        }
    };

    TEST_F(pvsframes, fromeachroomthesetshidenothingthatshows)
    {
        pvsworld::fixture rooms = pvsworld::rooms();
        rooms.carve();
        paint(worldroot, ivec(0, 0, 0), worldsize / 2);
        allchanged(false);
        std::string out = capturestdout([] { genpvs(32); });
        ASSERT_NE(out.find("generated"), std::string::npos) << out;
        int fewer = 0;
        for(const char *room : { "A", "B", "door", "C", "D", "corridor" })
        {
            vec o = rooms.room(room)->centre();
            for(float yaw : { 0.0f, 90.0f, 180.0f, 270.0f })
            {
                SCOPED_TRACE(std::string(room) + " yaw " + std::to_string(int(yaw)));
                int withsets, without;
                usepvs = 1;
                std::vector<uchar> a = view(o, yaw, withsets);
                usepvs = 0;
                std::vector<uchar> b = view(o, yaw, without);
                EXPECT_TRUE(a == b) << "the pictures differ";
                EXPECT_GT(count(a, RED, 8) + count(a, GREEN, 8) + count(a, BLUE, 8), W * H / 4) << "walls in view";
                EXPECT_LE(withsets, without);
                if(!strcmp(room, "C") && withsets < without) fewer++;
            }
        }
        EXPECT_GT(fewer, 0) << "the sealed room's sets hid nothing";
    }
}
