// File helpers for scripts and the local server, path validation, the
// saved configuration and the millisecond clock offered to scripts.
#ifndef KORVEX_KX_TOOLS_H
#define KORVEX_KX_TOOLS_H

struct stream;

namespace tools
{
    bool valrpath(const char *path);
    // A script's file read whole, NUL bytes and all; size (when given) is
    // its length. A new text, ended by a NUL, the caller frees with delete[].
    char *sread(const char *name, int *size = nullptr);
    bool fcopy(const char *src, const char *dst);
    bool fdel(const char *path);
    bool fempty(const char *path);

    int currtime();
    void writecfg(const char *name = nullptr);
    bool execcfg(const char *name);
    // Start-up: the saved configuration, or the defaults and then a copy of
    // them as the restore configuration when there is none.
    void execsavedcfg();
    // Writes a text as a Lua string literal that reads back unchanged.
    void writeluastring(stream *f, const char *s);
}

#endif
