// File helpers for scripts and the local server, and the validation of
// relative asset paths.
#include "cube.h"
#include "kx_mapfiles.h"
#include "platform.h"

namespace tools
{
    static bool isseparator(char c) { return c == '/' || c == '\\'; }

    // The level starts at -1 and must end above 0: at least two ordinary
    // components stay beyond every "..".
    bool valrpath(const char *path)
    {
        if(!path) return false;
        int level = -1;
        for(const char *c = path; *c;)
        {
            if(isseparator(*c)) { c++; continue; }
            size_t len = 0;
            while(c[len] && !isseparator(c[len])) len++;
            if(len == 2 && c[0] == '.' && c[1] == '.') { if(--level < 0) return false; }
            else if(len == 1 && c[0] == '.') { if(level < 0) return false; }
            else level++;
            c += len;
        }
        return level > 0;
    }

    enum { MAXREADPATH = 512 };

    // Formats a candidate path; false when it would not fit, so that a cut
    // path is never read.
    static bool readpath(char (&buf)[MAXREADPATH], const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static bool readpath(char (&buf)[MAXREADPATH], const char *fmt, ...)
    {
        va_list v;
        va_start(v, fmt);
        int n = vsnprintf(buf, sizeof(buf), fmt, v);
        va_end(v);
        return n >= 0 && n < int(sizeof(buf));
    }

    enum { CANDIDATE, TOOLONG, NOMAP };

    // The first place a script's file is looked for: the current map's folder
    // for "./name", else the data folder of the home directory (which ends
    // with its separator; without one the path stays relative). Without a
    // map there is no map folder: buf then says so.
    static int firstcandidate(char (&buf)[MAXREADPATH], const char *name)
    {
        if(name[0] != '.' || name[1] != '/') return readpath(buf, "%sdata%c%s", homedir, '\\', name) ? CANDIDATE : TOOLONG;
        char *mapfile = world::get_mapfile_path(name + 2);
        int found = !mapfile ? NOMAP : readpath(buf, "%s", mapfile) ? CANDIDATE : TOOLONG;
        delete[] mapfile;
        if(found == NOMAP) copystring(buf, "no map loaded", sizeof(buf));
        return found;
    }

    // Archive entries are found by their normalised names only, so
    // "pack/ok.txt" and "pack\ok.txt" must name the same file; messages
    // keep the candidate as it was formed.
    static char *loadnormalised(const char *candidate, int *size)
    {
        char normalised[MAXREADPATH];
        copystring(normalised, candidate, sizeof(normalised));
        return loadfile(path(normalised), size);
    }

    char *sread(const char *name, int *size)
    {
        if(!name || strstr(name, "..") || strchr(name, '~') || name[0] == '/') return nullptr;
        char first[MAXREADPATH], second[MAXREADPATH];
        int firstfound = firstcandidate(first, name);
        if(firstfound == TOOLONG || !readpath(second, "data%c%s", '\\', name))
        {
            logger::log(logger::ERROR, "Could not load file %s (path too long)\r\n", name);
            return nullptr;
        }
        char *text = firstfound == CANDIDATE ? loadnormalised(first, size) : nullptr;
        if(!text) text = loadnormalised(second, size);
        if(!text) logger::log(logger::ERROR, "Could not load file %s (%s, %s)", name, first, second);
        return text;
    }

    bool fcopy(const char *src, const char *dst)
    {
        FILE *in = platform::openfile(src, "rb");
        if(!in) return false;
        FILE *out = platform::openfile(dst, "wb");
        if(!out) { fclose(in); return false; }
        char buf[4096];
        bool ok = true;
        for(size_t n; ok && (n = fread(buf, 1, sizeof(buf), in)) > 0;) ok = fwrite(buf, 1, n, out) == n;
        ok = ok && !ferror(in);
        fclose(in);
        return fclose(out) == 0 && ok;
    }

    bool fdel(const char *path) { return path && platform::removefile(path); }

    bool fempty(const char *path)
    {
        FILE *f = platform::openfile(path, "w");
        return f && fclose(f) == 0;
    }
}
