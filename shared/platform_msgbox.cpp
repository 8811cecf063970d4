// The fatal-error message box. There is no system-modal box to borrow, so
// the message goes to standard error, and where a window is open its caption
// carries the message over a red picture until the user presses a key or a
// mouse button, closes the window, or a few seconds have passed.
#include "platform.h"
#include "logfile.h"

#include <cstdio>
#include <cstring>

#include "SDL.h"
#include "SDL_opengl.h"

namespace platform
{
    enum { MESSAGEWAIT = 3000, MESSAGEPOLL = 10 };

    static void showinwindow(SDL_Surface *window, const char *caption, const char *text)
    {
        char title[1024];
        snprintf(title, sizeof(title), "%s: %s", caption, text);
        SDL_WM_SetCaption(title, nullptr);
        if(window->flags & SDL_OPENGL)
        {
            glClearColor(0.5f, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapBuffers();
            return;
        }
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 128, 0, 0));
        SDL_Flip(window);
    }

    static void waitforuser()
    {
        for(int waited = 0; waited < MESSAGEWAIT; waited += MESSAGEPOLL)
        {
            SDL_Event e;
            while(SDL_PollEvent(&e))
            {
                if(e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_QUIT) return;
            }
            SDL_Delay(MESSAGEPOLL);
        }
    }

    void messagebox(const char *caption, const char *text)
    {
        fprintf(stderr, "%s: ", caption);
        writelogtext(stderr, text, strlen(text));
        fputc('\n', stderr);
        fflush(stderr);
        SDL_Surface *window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetVideoSurface() : nullptr;
        if(!window) return;
        showinwindow(window, caption, text);
        waitforuser();
    }
}
