// What the widgets use of the interface's frame: its engine variables, the
// cursor, and the queue of script calls that run at the start of the next
// update (never inside an input event or a tree walk).
#ifndef KORVEX_UIFRAME_H
#define KORVEX_UIFRAME_H

namespace gui
{
    extern int &uitextrows, &thumbtime, &applydialog, &uitogglehside, &uitogglevside, &fonth;
    extern float &cursorsensitivity;
    extern float cursorx, cursory;

    // Queues a call of the function the reference holds; the queue keeps a
    // reference of its own, so the caller's may go before the call runs.
    void runlater(int ref);
    // Queues a call of the script function table.name (the function it
    // holds now).
    void runlater(const char *table, const char *name);
    // Runs the calls queued before this one started; calls queued while it
    // runs wait for the next update.
    void runqueued();
    // Forgets every queued call (the script state goes).
    void clearqueued();
    // Forgets every window, queued call, label and editor: what a script
    // state that goes leaves behind (the tests make one after another).
    void resetui();
}

#endif
