#include "wire.h"
#include "packetbuf.h"

// One template per encoding serves the three destination kinds: they differ
// only in what put() does when the value does not fit.

template<class T>
static inline void putint_(T &p, int n)
{
    if(n < 128 && n > -127) p.put(uchar(n));
    else if(n < 0x8000 && n >= -0x8000)
    {
        p.put(0x80);
        p.put(uchar(n));
        p.put(uchar(n >> 8));
    }
    else
    {
        p.put(0x81);
        p.put(uchar(n));
        p.put(uchar(n >> 8));
        p.put(uchar(n >> 16));
        p.put(uchar(n >> 24));
    }
}
void wire::putintedge(ucharbuf &p, int n) { putint_(p, n); }
void putint(vector<uchar> &p, int n) { putint_(p, n); }

int wire::getintedge(ucharbuf &p)
{
    int c = (signed char)p.get();
    if(c == -128)
    {
        int n = p.get();
        n |= int(p.get()) << 8;
        return short(n);
    }
    if(c == -127)
    {
        uint n = p.get();
        n |= uint(p.get()) << 8;
        n |= uint(p.get()) << 16;
        return int(n | (uint(p.get()) << 24));
    }
    return c;
}

template<class T>
static inline void putuint_(T &p, int n)
{
    uint u = uint(n);
    if(u < (1u << 7)) p.put(uchar(u));
    else if(u < (1u << 14))
    {
        p.put(uchar((u & 0x7F) | 0x80));
        p.put(uchar(u >> 7));
    }
    else if(u < (1u << 21))
    {
        p.put(uchar((u & 0x7F) | 0x80));
        p.put(uchar(((u >> 7) & 0x7F) | 0x80));
        p.put(uchar(u >> 14));
    }
    else
    {
        p.put(uchar((u & 0x7F) | 0x80));
        p.put(uchar(((u >> 7) & 0x7F) | 0x80));
        p.put(uchar(((u >> 14) & 0x7F) | 0x80));
        p.put(uchar(u >> 21));
    }
}
void wire::putuintedge(ucharbuf &p, int n) { putuint_(p, n); }
void putuint(vector<uchar> &p, int n) { putuint_(p, n); }

int wire::getuintedge(ucharbuf &p)
{
    uint n = p.get();
    if(n & 0x80)
    {
        n += (uint(p.get()) << 7) - 0x80;
        if(n & (1u << 14)) n += (uint(p.get()) << 14) - (1u << 14);
        if(n & (1u << 21)) n += (uint(p.get()) << 21) - (1u << 21);
        if(n & (1u << 28)) n |= ~0u << 28;
    }
    return int(n);
}

template<class T>
static inline void putfloat_(T &p, float f)
{
    uchar bytes[4];
    memcpy(bytes, &f, 4); // the hosts this runs on are little-endian
    p.put(bytes, 4);
}
void wire::putfloatedge(ucharbuf &p, float f) { putfloat_(p, f); }
void putfloat(vector<uchar> &p, float f) { putfloat_(p, f); }

// A cut-off float reads as 0: the bytes that did arrive are not a value.
float wire::getfloatedge(ucharbuf &p)
{
    uchar bytes[4];
    if(p.get(bytes, 4) < 4) return 0;
    float f;
    memcpy(&f, bytes, 4);
    return f;
}

template<class T>
static inline void sendstring_(const char *t, T &p)
{
    if(t) while(*t) putint(p, int(*t++));
    putint(p, 0);
}
void sendstring(const char *t, ucharbuf &p) { sendstring_(t, p); }
void sendstring(const char *t, packetbuf &p) { sendstring_(t, p); }
void sendstring(const char *t, vector<uchar> &p) { sendstring_(t, p); }

// A character of a string: one byte, unless it is one of the two that mark
// a wider integer, which take the checked path.
static inline char getchar_(ucharbuf &p)
{
    if(p.len < p.maxlen)
    {
        uchar b = p.buf[p.len];
        if(b != 0x80 && b != 0x81)
        {
            p.len++;
            return char(b);
        }
    }
    return char(getint(p));
}

bool getstring(char *text, ucharbuf &p, size_t len)
{
    if(!len) return false;
    char *t = text, *end = text + len - 1;
    for(;;)
    {
        if(p.remaining() <= 0) { *t = '\0'; return true; }
        char c = getchar_(p);
        if(!c) { *t = '\0'; return true; }
        if(t >= end) break;
        *t++ = c;
    }
    *t = '\0';
    // Skip the rest of the over-long string, so the next field starts right.
    while(p.remaining() > 0 && getchar_(p));
    return false;
}

void filtertext(char *dst, const char *src, bool whitespace, int len)
{
    for(int c = uchar(*src); c; c = uchar(*++src))
    {
        if(c == '\f')
        {
            // The colour code after it goes too, unless the text ends here.
            if(!*++src) break;
            continue;
        }
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
        if(space ? !whitespace : (c < 0x20 || c > 0x7E)) continue;
        if(len-- <= 0) break;
        *dst++ = char(c);
    }
    *dst = '\0';
}

void filtercontrols(char *text)
{
    char *dst = text;
    for(const char *src = text; *src; src++)
    {
        uchar c = uchar(*src);
        if(c == '\f' && src[1] && uchar(src[1]) >= 0x20)
        {
            *dst++ = *src++;
            *dst++ = *src;
            continue;
        }
        if(c < 0x20 || c == 0x7F) continue;
        *dst++ = char(c);
    }
    *dst = '\0';
}

int formatcount(const char *&f)
{
    if(f[1] < '0' || f[1] > '9') return 1;
    return *++f - '0';
}
