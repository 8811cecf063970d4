// Random UUIDs and their text form, with the interface of the usual Unix
// UUID library: 16 bytes in the standard (big-endian) field order, and the
// 36-character lower-case text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#ifndef KORVEX_WUUID_H
#define KORVEX_WUUID_H

typedef unsigned char uuid_t[16];

enum { UUID_TEXTSIZE = 37 };  // the text and its terminator

// A new random (version 4) UUID. Returns 0, or -1 with u all zero when the
// system's random source fails.
int uuid_generate(uuid_t u);

// Writes the text form into text, which holds UUID_TEXTSIZE bytes.
void uuid_unparse(const uuid_t u, char *text);

// Reads the text form (either case) back into u. Returns 0, or -1 and leaves
// u untouched when the text is not exactly a UUID.
int uuid_parse(const char *text, uuid_t u);

#endif
