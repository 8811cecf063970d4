// The one check for file names that come from outside the program (scripts,
// maps, peers) before they are used to write a file or to name a data file:
// such a name must stay inside the folder it is resolved against.
#ifndef KORVEX_SAFENAME_H
#define KORVEX_SAFENAME_H

// True for a relative path that cannot climb out of its folder: not empty,
// not absolute (no leading slash or backslash, no drive letter), and without
// any ".." component, whichever separators it uses. Write paths named by
// scripts (configuration, screenshots, movies) and sound names from peers
// pass through it.
bool saferelativename(const char *name);

#endif
