// Random UUIDs (RFC 4122 version 4) and their text form.
#include "wuuid.h"
#include "platform.h"

#include <cstring>

// Makes, prints and reads 16-byte UUIDs; printing and parsing walk the bytes in the same order and
// share one hyphen rule, so printed text parses back to the same bytes.
enum { UUID_TEXTLEN = 36 };

// The hyphens stand before these byte indices: 8-4-4-4-12 hex digits.
static bool hyphenbefore(int byte) { return byte == 4 || byte == 6 || byte == 8 || byte == 10; }

int uuid_generate(uuid_t u)
{
    if(!platform::randombytes(u, sizeof(uuid_t)))
    {
        memset(u, 0, sizeof(uuid_t));
        return -1;
    }
    u[6] = (u[6] & 0x0F) | 0x40;  // version 4: random
    // Keeps the low six bits and forces the top two to 10: 0xFF becomes 0xBF.
    u[8] = (u[8] & 0x3F) | 0x80;  // the RFC 4122 variant
    return 0;
}

void uuid_unparse(const uuid_t u, char *text)
{
    static const char digits[] = "0123456789abcdef";
    char *p = text;
    for(int i = 0; i < int(sizeof(uuid_t)); i++)
    {
        if(hyphenbefore(i)) *p++ = '-';
        *p++ = digits[u[i] >> 4];
        *p++ = digits[u[i] & 0x0F];
    }
    *p = '\0';
}

static int hexvalue(char c)
{
    if(c >= '0' && c <= '9') return c - '0';
    if(c >= 'a' && c <= 'f') return c - 'a' + 10;
    if(c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int uuid_parse(const char *text, uuid_t u)
{
    // 32 digits and 4 hyphens make 36, so the reads below stay inside the text.
    if(!text || strlen(text) != UUID_TEXTLEN) return -1;
    // A bad digit may follow good ones, so bytes gather here before reaching u.
    uuid_t parsed;
    const char *p = text;
    for(int i = 0; i < int(sizeof(uuid_t)); i++)
    {
        if(hyphenbefore(i) && *p++ != '-') return -1;
        int hi = hexvalue(p[0]), lo = hexvalue(p[1]);
        if(hi < 0 || lo < 0) return -1;
        parsed[i] = (unsigned char)(hi << 4 | lo);
        p += 2;
    }
    memcpy(u, parsed, sizeof(uuid_t));
    return 0;
}
