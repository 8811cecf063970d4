// The lighting run on worker threads: any number of threads packs the same
// lightmaps into the same pages, so the saved map files are the same byte
// for byte. Built under ThreadSanitizer too (the tsan test, scripts/test.sh
// --tsan), where the 4-thread run is the one that counts.
#include "litmaptest.h"
#include "stdoutcapture.h"
#include "worldio.h"

namespace
{
    using namespace lighttest;

    struct threads : litmaptest
    {

        // The pages and the saved map of a run on n threads, at a quality
        // that casts every kind of ray.
        void lightwith(int n, std::string &pages, std::string &file)
        {
            buildworld();
            setvar("lightthreads", n);
            std::string out = capturestdout([] { calclight(1); });
            ASSERT_NE(out.find("generated "), std::string::npos) << out;
            pages = pagebytes();
            ASSERT_TRUE(save_world("base/threads"));
            file = ::maptest::gunzipfile(mapfile("base/threads"));
        }
    };

    TEST_F(threads, anynumberofthreadsgivesthesamepagesandmapfile)
    {
        std::string pages1, file1;
        lightwith(1, pages1, file1);
        ASSERT_GT(lightmaps.length(), 0);
        for(int n : { 4, 16 })
        {
            SCOPED_TRACE(n);
            std::string pages, file;
            lightwith(n, pages, file);
            EXPECT_EQ(pages.size(), pages1.size());
            EXPECT_TRUE(pages == pages1) << "the pages differ";
            EXPECT_TRUE(file == file1) << "the map files differ";
        }
    }

    // More tasks than one hand-over holds (4096): the lists are swapped
    // while the threads work, and the result is still the same.
    TEST_F(threads, manytaskslightthesameonthreads)
    {
        auto build = [] {
            buildworld();
            // A chequerboard of small cells east of the wall, which no remip
            // can join: over 4096 cells with faces to light.
            for(int x = 512; x < 1024; x += 8) for(int y = 0; y < 1024; y += 8)
                if((x / 8 + y / 8) & 1) solidfaces(testworld::cellat(x, y, FLOOR, 8));
        };
        build();
        setvar("lightthreads", 1);
        capturestdout([] { calclight(-1); });
        std::string one = pagebytes();
        build();
        setvar("lightthreads", 4);
        capturestdout([] { calclight(-1); });
        EXPECT_TRUE(pagebytes() == one);
    }
}
