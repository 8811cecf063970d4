// One connection to the test's X server, held for the whole run. An X server
// resets when its last client leaves, and a client that connects during the
// reset is refused; the tests open and close windows and start programs that
// do the same, so without this they would fail now and then.
#include <X11/Xlib.h>

static Display *heldconnection = XOpenDisplay(nullptr);
