// The script values that widgets hold (children, callbacks, conditions) are
// registry references; these helpers take, copy, run and release them. A
// reference of 0 or below holds nothing, and running it does nothing.
#ifndef KORVEX_UIREF_H
#define KORVEX_UIREF_H

namespace gui
{
    // Whether the reference holds a function.
    bool isfunctionref(int ref);
    // Calls the function a reference holds with no arguments and no
    // results; a script error is logged by the script host. False when it
    // holds no function or the call failed.
    bool runref(int ref);
    // The reference's value as a script condition: a function is called for
    // one result, any other value is read itself; only nil and false are
    // false (a failing function leaves its message, which counts as true).
    bool condref(int ref);
    // A second reference to the same value, owned by the caller.
    int copyref(int ref);
    // Releases the reference and sets it to none.
    void releaseref(int &ref);
}

#endif
