// Zip archives mounted into the data tree. Mounting, unmounting and opening
// entries are declared with the other stream functions in stream.h; this adds
// the lookup of a mounted archive by name and of its entries.
#ifndef KORVEX_ZIP_H
#define KORVEX_ZIP_H

#include "tools.h"

struct ziparchive;

// The mounted archive whose normalised file name is exactly name, or null.
ziparchive *findzip(const char *name);
// The names its entries are mounted under, in no particular order; they
// stay valid while it is mounted.
void zipentries(ziparchive *arch, vector<const char *> &names);

#endif
