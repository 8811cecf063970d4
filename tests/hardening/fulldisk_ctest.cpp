// init.lua and screenshots (every image format) on a full disk.
#include "fulldisk.h"
#include "quit.h"
#include "startup.h"
#include "texture.h"

namespace
{
    TEST_F(hardening, initsettingskeeptheoldfile)
    {
        // The flag outlives this test, so its earlier value is kept here and put back at the end.
        bool saved = restoredinits;
        restoredinits = true;
        fulldisk::keepsoldfile(homefile("init.lua"), [] { writeinitcfg(); }, "");
        restoredinits = saved;
    }

    TEST_F(hardening, screenshotskeeptheoldfile)
    {
        struct { const char *name; int format; } formats[] = { { "shot.png", IMG_PNG }, { "shot.tga", IMG_TGA }, { "shot.bmp", IMG_BMP } };
        // In the order of formats: the loop's i++ pairs each message with its file.
        const char *complaints[] = { "failed saving png to shot.png", "failed saving tga to shot.tga", "failed saving bmp to shot.bmp" };
        int i = 0;
        for(auto &f : formats)
        {
            SCOPED_TRACE(f.name);
            fulldisk::keepsoldfile(homefile(f.name), [&] {
                ImageData image(64, 48, 3);
                // This i is the loop's own and hides the index into complaints. Values wrap at
                // 256: i = 37 gives 259, stored as 3.
                loopi(64 * 48 * 3) image.data[i] = uchar(i * 7);
                saveimage(f.name, f.format, image, false);
            }, complaints[i++]);
        }
    }
}
