// One iteration of the client's main loop: clock and frame step, then every
// subsystem's per-frame work in a fixed order, then the frame itself.
#include "cube.h"
#include "editor.h"
#include "frame.h"
#include "gamehooks.h"
#include "input.h"
#include "localserverlink.h"
#include "particlesystem.h"
#include "quit.h"
#include "recorder.h"
#include "renderer.h"
#include "server.h"
#include "clientsession.h"
#include "sound.h"
#include "stoprequest.h"
#include "texture.h"
#include "ui.h"
#include "video.h"

#include "SDL.h"

int skymillis = 1;
bool minimized = false;
bool renderedframe = true;

static int framecount = 0;
int framenumber = 0;

bool newframe(int &last)
{
    if(last == framenumber) return false;
    last = framenumber;
    return true;
}

void swapbuffers()
{
    recorder::capture();
    SDL_GL_SwapBuffers();
}

static void advanceclock(int &elapsed)
{
    int millis = getclockmillis();
    limitfps(millis, totalmillis);
    elapsed = millis - totalmillis;
    curtime = framestep(elapsed);
    local_server::try_connect();
    skymillis += curtime;
    lastmillis += curtime;
    totalmillis = millis;
    if(logger::should_log(logger::INFO))
        logger::log(logger::INFO, "New frame: lastmillis: %d   curtime: %d\r\n", lastmillis, curtime);
}

static void updateframe(int elapsed)
{
    checkinput();
    gui::update();
    tryedit();
    if(lastmillis) game::updateworld();
    serverslice(false, 0);
    // The first frame's duration includes all of start-up.
    if(framecount) updatefpshistory(elapsed);
    framecount++;
    recomputecamera();
    // At most one texture slot the renderer asked for loads per frame.
    dobgload(false);
    updateparticles();
    updatesounds();
}

static void drawframe()
{
    inbetweenframes = false;
    if(gui::mainmenu) gl_drawmainmenu(screen->w, screen->h);
    else if(ClientSystem::scenarioStarted()) gl_drawframe(screen->w, screen->h);
    swapbuffers();
    inbetweenframes = true;
    renderedframe = true;
}

void frame()
{
    // A stop signal asks to quit as the window's close button does, at
    // every frame until the program ends: a quit with unsaved edits only
    // warns the first time (or waits for the scripts' window to be
    // answered, within the stop's grace).
    if(stoprequest::received()) quit();
    framenumber++;
    int elapsed = 0;
    advanceclock(elapsed);
    updateframe(elapsed);
    if(minimized) return;
    drawframe();
    ClientSystem::frameTrigger(curtime);
}

void mainloop()
{
    for(;;) frame();
}
