// What a window manager does when the user clicks a window's close button,
// played by the tests on their own X server (which has no window manager):
// the window found by its title is sent WM_DELETE_WINDOW.
#ifndef KORVEX_TEST_XWINDOW_H
#define KORVEX_TEST_XWINDOW_H

#include <X11/Xlib.h>

#include <string>

namespace xwindow
{
    // The first window below from whose title is name, or 0.
    inline Window findtitled(Display *d, Window from, const std::string &name)
    {
        char *title = nullptr;
        if(XFetchName(d, from, &title) && title)
        {
            bool match = name == title;
            XFree(title);
            if(match) return from;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if(!XQueryTree(d, from, &root, &parent, &children, &n)) return 0;
        Window found = 0;
        for(unsigned int i = 0; i < n && !found; i++) found = findtitled(d, children[i], name);
        if(children) XFree(children);
        return found;
    }

    // Asks the window titled name on the display of $DISPLAY to close;
    // false when there is no such window.
    inline bool close(const std::string &name)
    {
        Display *d = XOpenDisplay(nullptr);
        if(!d) return false;
        Window w = findtitled(d, DefaultRootWindow(d), name);
        if(w)
        {
            XEvent e = {};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, w, False, NoEventMask, &e);
            XFlush(d);
        }
        XCloseDisplay(d);
        return w != 0;
    }
}

#endif
