// Map files: their names, backups, saving the world and loading it in two
// steps (the file, then the entities that arrive from the server).
#ifndef KORVEX_WORLDIO_H
#define KORVEX_WORLDIO_H

#include "cube.h"
#include "mapfile.h"

// The file names of the current map, normalised.
extern string ogzname, bakname, cfgname, picname;

extern int &savebak;
// The most threads a map save compresses on, and a full rebuild of the
// vertex arrays walks the world on.
extern int &savethreads;
extern int &dbgvars;

// A map asset id as it arrives from scripts and the network: base/NAME.tar.gz
// with NAME of letters, digits, '_' and '-'.
bool validmapid(const char *id);
// A map name that file names are formed from: components of letters, digits,
// '_' and '-' separated by '/' or '\', optionally ending in ".ogz".
bool validmapname(const char *name);

void getmapfilenames(const char *fname, const char *cname, char *pakname, char *mapname, char *cfgname);
void setmapfilenames(const char *fname, const char *cname = nullptr);
void cutogz(char *s);
// Keeps the map file (both names resolved for writing) under the backup
// name as well, as a second name for the file or a copy, which appears
// whole or not at all; false when there was nothing to keep or it failed.
bool backup(const char *name, const char *backupname);
// Removes all but the newest KEEPBACKUPS numbered backups of the map file
// target ("NAME_%d.BAK" beside it).
void prunemapbackups(const char *target);
// Removes what saves of the map file target killed half way left: its
// temporary file and those of its backups.
void removestalesaves(const char *target);

bool save_world(const char *mname, bool nolms = false);
bool load_world(const char *mname, const char *cname = nullptr);
bool finish_load_world();
uint getmapcrc();

// The map data of an open stream, for callers that bring their own. The
// header reader refuses a file without touching the world; the body reader
// replaces the world and fails only when the octree cannot be trusted, in
// which case the world is left empty. drawing reads the sections after the
// octree too (lightmaps, visibility, blend map), which only drawing needs.
void writemapdata(stream *f, bool nolms);
bool readmapheader(stream *f, const char *filename, octaheader &hdr, compatheader &chdr);
// The map file opened and its header read, or null (the reason reported).
stream *openmapfile(const char *filename, octaheader &hdr, compatheader &chdr);
bool readmapbody(stream *f, const char *filename, const char *mname, const octaheader &hdr, const compatheader &chdr,
                 bool drawing);

#endif
