// The selection an edit message carries: 13 integers in the order origin
// x, y, z, size x, y, z, grid, orient, cx, cxs, cy, cys, corner. Both sides
// check it against the world before they relay or replay the edit.
#ifndef KORVEX_EDITSEL_H
#define KORVEX_EDITSEL_H

#include "editor.h"

enum { EDITSEL_FIELDS = 13 };

// Whether the fields name a selection of this world of at most
// MAXEDITCUBES cells (each cell costs an edit at least one cube).
bool validselection(const int fields[EDITSEL_FIELDS], int worldsize);
selinfo selectionof(const int fields[EDITSEL_FIELDS]);

// The edit work one client may make the server and every other client do:
// cubes of edit cost earned at MAXEDITCUBES every EDITREFILL milliseconds,
// up to MAXEDITCUBES. An edit passes while any is left and then takes all
// it costs, so the largest edit passes on its own, but a client's edits
// keep the programs busy for at most a share of the time. An edit that
// finds nothing left waits until some is earned. A client paces what it
// sends by the same rule, earning more slowly (refill) so that the server
// never falls behind it.
enum { EDITREFILL = 100 };
struct editallowance
{
    int64_t credit = MAXEDITCUBES;
    int stamp = 0;
    int refusals = 0, reported = -1;
    int refill = EDITREFILL;

    // What is left at the time now (totalmillis), earned since last asked.
    int64_t left(int now);
    // Spends cost at the time now; false when nothing is left.
    bool spend(int64_t cost, int now);
    // Counts a refused edit; the edits refused since the last report once
    // a second has passed, else 0 (refusals come as fast as a client sends).
    int refused(int now);
};

// Spends what replaying the edit message of the code (N_EDITF .. N_REMIP)
// costs this world, its fields being the selection and the arguments after
// it (read as 0 where the code has fewer) and paste the measure of the
// block a paste pastes; false when the sender has nothing left (the cost
// is then not even measured), and false, with nothing spent, when the edit
// costs more than any program replays.
bool spendedit(editallowance &work, int code, const int *fields, int now, const blockmeasure *paste = nullptr);
// Spends what rebuilding the whole world costs (a remip, a map restart);
// false when the sender has nothing left. Every program does it whatever
// it costs, so it passes while anything is left and may take more.
bool spendwholeworld(editallowance &work, int now);

#endif
