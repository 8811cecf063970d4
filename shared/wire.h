// The compact encoding of every network value: signed and unsigned integers
// in as few bytes as their size allows, 4-byte floats and terminated strings.
// Each encoder writes identical bytes into a bounded cursor, a growing
// packet buffer or a byte vector; the decoders read from a bounded cursor.
#ifndef KORVEX_WIRE_H
#define KORVEX_WIRE_H

#include "tools.h"

// The forms for a growing packet are inline in packetbuf.h.
struct packetbuf;

void putint(ucharbuf &p, int n);
void putint(vector<uchar> &p, int n);
int getint(ucharbuf &p);

void putuint(ucharbuf &p, int n);
void putuint(vector<uchar> &p, int n);
int getuint(ucharbuf &p);

void putfloat(ucharbuf &p, float f);
void putfloat(vector<uchar> &p, float f);
float getfloat(ucharbuf &p);

// The bounded cursor's forms byte by byte, each byte checked: what the
// inline forms below fall back on near the end of the cursor, so that a
// value cut short there is written or read as far as it fits.
namespace wire
{
    void putintedge(ucharbuf &p, int n);
    int getintedge(ucharbuf &p);
    void putuintedge(ucharbuf &p, int n);
    int getuintedge(ucharbuf &p);
    void putfloatedge(ucharbuf &p, float f);
    float getfloatedge(ucharbuf &p);
}

// Where the widest form fits, one room check serves the whole value, and
// the form is chosen without a branch: the widths of mixed values come in
// no order a branch predictor could learn. All five bytes of a signed
// integer are stored whatever its form; only the form's own count as
// written. Bytes are little-endian, as everywhere on the wire.
inline void putint(ucharbuf &p, int n)
{
    if(p.maxlen - p.len < 5) { wire::putintedge(p, n); return; }
    bool small = n < 128 && n > -127, mid = n < 0x8000 && n >= -0x8000;
    unsigned long long word = small ? uchar(n) : (mid ? 0x80 : 0x81) | (unsigned long long)uint(n) << 8;
    memcpy(p.buf + p.len, &word, 5);
    p.len += small ? 1 : mid ? 3 : 5;
}

inline int getint(ucharbuf &p)
{
    if(p.maxlen - p.len < 5) return wire::getintedge(p);
    const uchar *i = p.buf + p.len;
    uint c = i[0];
    int wide;
    memcpy(&wide, i + 1, 4);
    int n = c == 0x80 ? int(short(wide)) : c == 0x81 ? wide : int((signed char)c);
    p.len += c == 0x80 ? 3 : c == 0x81 ? 5 : 1;
    return n;
}

// Unsigned: 7 bits a byte, the top bit saying another follows, at most four
// bytes, the fourth carrying the rest (its top bit extends the sign).
inline void putuint(ucharbuf &p, int n)
{
    if(p.maxlen - p.len < 4) { wire::putuintedge(p, n); return; }
    uint u = uint(n);
    uint more1 = u >= (1u << 7), more2 = u >= (1u << 14), more3 = u >= (1u << 21);
    uint word = (u & 0x7F) | (more1 << 7) | ((u << 1) & (0x7F << 8)) | (more2 << 15) | ((u << 2) & (0x7F << 16)) | (more3 << 23) |
                ((u >> 21) << 24);
    // The last byte holds all the bits left, not just seven.
    word = more3 ? word : more2 ? (word & 0xFFFF) | ((u >> 14) << 16) : more1 ? (word & 0xFF) | ((u >> 7) << 8) : u;
    uchar *o = p.buf + p.len;
    int k = 1 + more1 + more2 + more3;
    memcpy(o, &word, 4);
    p.len += k;
}

inline int getuint(ucharbuf &p)
{
    if(p.maxlen - p.len < 4) return wire::getuintedge(p);
    uint w;
    memcpy(&w, p.buf + p.len, 4);
    uint more1 = (w >> 7) & 1, more2 = more1 & (w >> 15), more3 = more2 & (w >> 23);
    uint low7 = w & 0x7F, low14 = low7 | ((w >> 1) & (0x7F << 7)), low21 = low14 | ((w >> 2) & (0x7F << 14));
    uint n = more3 ? low21 | ((w >> 24) << 21) : more2 ? low14 | (((w >> 16) & 0xFF) << 14) : more1 ? low7 | (((w >> 8) & 0xFF) << 7) : w & 0xFF;
    if(n & (1u << 28)) n |= ~0u << 28;
    p.len += 1 + more1 + more2 + more3;
    return int(n);
}

inline void putfloat(ucharbuf &p, float f)
{
    if(p.maxlen - p.len < 4) { wire::putfloatedge(p, f); return; }
    memcpy(p.buf + p.len, &f, 4);
    p.len += 4;
}

inline float getfloat(ucharbuf &p)
{
    if(p.maxlen - p.len < 4) return wire::getfloatedge(p);
    float f;
    memcpy(&f, p.buf + p.len, 4);
    p.len += 4;
    return f;
}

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
// Takes the control characters out of text in place, tabs and line breaks
// too, and keeps colour codes and everything else: a text from the network
// stays one line, so that its sender cannot move the rest of it elsewhere
// nor make it look like lines of others.
void filtercontrols(char *text);

#endif
