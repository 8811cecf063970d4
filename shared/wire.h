// The compact encoding of every network value: signed and unsigned integers
// in as few bytes as their size allows, 4-byte floats and terminated strings.
// Each encoder writes identical bytes into a bounded cursor, a growing
// packet buffer or a byte vector; the decoders read from a bounded cursor.
#ifndef KORVEX_WIRE_H
#define KORVEX_WIRE_H

#include "tools.h"

struct packetbuf;

void putint(ucharbuf &p, int n);
void putint(packetbuf &p, int n);
void putint(vector<uchar> &p, int n);
int getint(ucharbuf &p);

void putuint(ucharbuf &p, int n);
void putuint(packetbuf &p, int n);
void putuint(vector<uchar> &p, int n);
int getuint(ucharbuf &p);

void putfloat(ucharbuf &p, float f);
void putfloat(packetbuf &p, float f);
void putfloat(vector<uchar> &p, float f);
float getfloat(ucharbuf &p);

// A null text is sent as the empty one.
void sendstring(const char *t, ucharbuf &p);
void sendstring(const char *t, packetbuf &p);
void sendstring(const char *t, vector<uchar> &p);

// Reads one string into text (len characters, the terminator included).
// A longer string is cut to fit and the rest of it, through its
// terminator, is skipped so that it cannot be read as the next field;
// the result is false then.
bool getstring(char *text, ucharbuf &p, size_t len = MAXSTRLEN);
template<size_t N> static inline bool getstring(char (&text)[N], ucharbuf &p) { return getstring(text, p, N); }

// The count after a letter of a send format ("i3": 3): the digit that
// follows, which f is moved onto, or 1 without one.
int formatcount(const char *&f);

// Copies src to dst (which may be the same array) without colour codes and
// unprintable characters, white space only when asked for, at most len
// characters; dst is always terminated.
void filtertext(char *dst, const char *src, bool whitespace, int len);

#endif
