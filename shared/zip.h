// Zip archives mounted into the data tree. Mounting, unmounting and opening
// entries are declared with the other stream functions in stream.h; this adds
// the lookup of a mounted archive by name.
#ifndef KORVEX_ZIP_H
#define KORVEX_ZIP_H

struct ziparchive;

// The mounted archive whose normalised file name is exactly name, or null.
ziparchive *findzip(const char *name);

#endif
