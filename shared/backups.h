// The backups that saves and exports keep beside a file, each named by a
// number (a time) between a fixed beginning and end: only the newest few
// stay, so that saving again and again does not fill the disk.
#ifndef KORVEX_BACKUPS_H
#define KORVEX_BACKUPS_H

// How many backups of one file stay.
enum { KEEPBACKUPS = 5 };

// The file name at the end of a path (after its last '/' or '\').
const char *filepart(const char *path);

// Removes the files beside path (in its folder) named prefix, a number (a
// further '-' and number allowed) and suffix, all but the newest keep of
// them: newest by modification time (to the nanosecond where the file
// system keeps it), then by the number. The number of files removed.
int prunebackups(const char *path, const char *prefix, const char *suffix, int keep = KEEPBACKUPS);

#endif
