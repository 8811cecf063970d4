// Clipboard text. With a window on an X server the desktop's CLIPBOARD
// selection is asked for through the window SDL made; otherwise (no window,
// no X, nobody owning the selection) the text last set by the program itself
// is used.
#include "platform.h"

#include <cstring>

#include "SDL.h"
#include "SDL_syswm.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform
{
    static char *localclipboard = nullptr;

    static char *copytext(const char *text, size_t len)
    {
        char *s = new char[len + 1];
        memcpy(s, text, len);
        s[len] = '\0';
        return s;
    }

    void setclipboardtext(const char *text)
    {
        delete[] localclipboard;
        localclipboard = text ? copytext(text, strlen(text)) : nullptr;
    }

    // How long the selection owner gets to answer.
    enum { SELECTIONWAIT = 1000, SELECTIONPOLL = 5 };

    static bool waitforselection(Display *display, Window window, XEvent &event)
    {
        for(int waited = 0; waited < SELECTIONWAIT; waited += SELECTIONPOLL)
        {
            if(XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) return true;
            SDL_Delay(SELECTIONPOLL);
        }
        return false;
    }

    // Reads the converted selection from the window's property; transfers in
    // increments (very large texts) are not taken.
    static char *readproperty(Display *display, Window window, Atom property)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char *data = nullptr;
        if(XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType,
                              &type, &format, &count, &remaining, &data) != Success) return nullptr;
        char *text = nullptr;
        if(data && format == 8 && type != XInternAtom(display, "INCR", False)) text = copytext((const char *)data, count);
        if(data) XFree(data);
        return text;
    }

    static char *x11clipboard(Display *display, Window window)
    {
        Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        if(XGetSelectionOwner(display, clipboard) == None) return nullptr;
        Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom property = XInternAtom(display, "KORVEX_CLIPBOARD", False);
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
        XFlush(display);
        XEvent event;
        if(!waitforselection(display, window, event) || event.xselection.property == None) return nullptr;
        return readproperty(display, window, property);
    }

    static char *desktopclipboard()
    {
        if(!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GetVideoSurface()) return nullptr;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if(SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return nullptr;
        info.info.x11.lock_func();
        char *text = x11clipboard(info.info.x11.display, info.info.x11.window);
        info.info.x11.unlock_func();
        return text;
    }

    char *clipboardtext()
    {
        char *text = desktopclipboard();
        if(text) return text;
        return localclipboard ? copytext(localclipboard, strlen(localclipboard)) : nullptr;
    }
}
