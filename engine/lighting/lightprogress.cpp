// The lighting run's progress screen: a bar of how far the packing has come,
// the number of pages, and about once a second a view of the page being
// filled; Escape cancels the run.
#include "cube.h"
#include "input.h"
#include "lighting.h"
#include "lightmap.h"
#include "lightmaptex.h"
#include "lightworker.h"
#include "texture.h"

static GLuint progresstex = 0;

void cleanupprogresstexture()
{
    if(!progresstex) return;
    glDeleteTextures(1, &progresstex);
    progresstex = 0;
}

void check_calclight_canceled()
{
    if(interceptkey(SDLK_ESCAPE))
    {
        calclight_canceled = true;
        if(tasklock) SDL_LockMutex(tasklock);
        loopv(lightmapworkers) lightmapworkers[i]->doneworking = true;
        if(tasklock) SDL_UnlockMutex(tasklock);
    }
    if(!calclight_canceled) check_calclight_progress = false;
}

// The page being filled, uploaded under the task lock, since the packer
// may be writing it.
static void uploadprogresspage()
{
    if(tasklock) SDL_LockMutex(tasklock);
    if(lightmaps.inrange(progresslightmap) && lightmaps[progresslightmap].data && progresstex)
    {
        const LightMap &lm = lightmaps[progresslightmap];
        glBindTexture(GL_TEXTURE_2D, progresstex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, texalign(lm.data, LM_PACKW, lm.bpp));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, LM_PACKW, LM_PACKH, lm.bpp >= 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                        lm.data);
    }
    if(tasklock) SDL_UnlockMutex(tasklock);
}

void show_calclight_progress()
{
    float bar = calclightprogress();
    if(tasklock) SDL_LockMutex(tasklock);
    int pages = lightmaps.length(), shown = progresslightmap;
    if(tasklock) SDL_UnlockMutex(tasklock);
    defformatstring(text)("%d%% using %d textures", int(bar * 100), pages);
    if(hwtexsize >= LM_PACKW && !progresstex)
    {
        glGenTextures(1, &progresstex);
        createtexture(progresstex, LM_PACKW, LM_PACKH, nullptr, 3, 1, GL_RGB);
    }
    if(progresstex && !calclight_canceled && shown >= 0 && !(progresstexticks++ % 4)) uploadprogresspage();
    renderprogress(bar, text, progresstexticks ? progresstex : 0);
}
