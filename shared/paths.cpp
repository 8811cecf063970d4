// Path normalisation and the lookup of relative names: reads look in the home
// directory, then in each package directory in the order added, then in the
// working directory; writes go to the home directory, whose missing folders
// are made on the way, or to the working directory when no home is set.
#include "cube.h"
#include "platform.h"
#include "safename.h"

string homedir = "";
vector<char *> packagedirs;

static bool isseparator(char c) { return c == '/' || c == '\\'; }
static bool writemode(const char *mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

// Formats into a buffer of MAXSTRLEN characters; false when the text would
// not fit, so that no cut-short path is ever used.
static bool formatpath(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static bool formatpath(char *buf, const char *fmt, ...)
{
    va_list v;
    va_start(v, fmt);
    int len = vsnprintf(buf, MAXSTRLEN, fmt, v);
    va_end(v);
    if(len >= 0 && len < MAXSTRLEN) return true;
    buf[0] = '\0';
    return false;
}

// ---------------------------------------------------------------------------
// Normalisation

static bool isdot(const char *c, size_t len) { return len == 1 && c[0] == '.'; }
static bool isdotdot(const char *c, size_t len) { return len == 2 && c[0] == '.' && c[1] == '.'; }

// The start of the last kept component before out when a ".." may remove
// it: an ordinary, non-empty one. Kept components end with a separator.
static char *removable(char *start, char *out)
{
    if(out <= start || out[-1] != '\\') return nullptr;
    char *prev = out - 1;
    while(prev > start && prev[-1] != '\\') prev--;
    size_t len = out - 1 - prev;
    return len && !isdotdot(prev, len) ? prev : nullptr;
}

// Drops "." components followed by a separator and every ordinary component
// followed by "..", within [start, end); returns the new end. The text after
// end (further "&" parts) moves down with it.
static char *dropdots(char *start, char *end)
{
    char *out = start;
    for(char *c = start; c < end;)
    {
        char *next = c;
        while(next < end && *next != '\\') next++;
        size_t len = next - c;
        char *after = next < end ? next + 1 : next;
        if(isdot(c, len) && next < end) { c = after; continue; }
        char *prev = isdotdot(c, len) ? removable(start, out) : nullptr;
        if(prev) { out = prev; c = after; continue; }
        memmove(out, c, after - c);
        out += after - c;
        c = after;
    }
    memmove(out, end, strlen(end) + 1);
    return out;
}

// Where the file name of the part [part, end) starts: after the last ">" of
// a leading "<...>" command prefix; null when that prefix never closes.
static char *filestart(char *part, const char *end)
{
    if(*part != '<') return part;
    char *close = nullptr;
    for(char *c = part; c < end; c++) if(*c == '>') close = c;
    return close ? close + 1 : nullptr;
}

// Normalises one "&"-separated part; returns where the part ends, or null
// when a "<" prefix never closes (the text stays as it is from there on).
static char *normalisepart(char *part)
{
    char *end = part + strcspn(part, "&");
    char *start = filestart(part, end);
    if(!start) return nullptr;
    for(char *c = start; c < end; c++) if(isseparator(*c)) *c = '\\';
    return dropdots(start, end);
}

char *path(char *s)
{
    if(!s) return s;
    for(char *part = s;;)
    {
        char *end = normalisepart(part);
        if(!end || *end != '&') break;
        part = end + 1;
    }
    return s;
}

char *path(const char *s, bool copy)
{
    static string tmp;
    copystring(tmp, s);
    return path(tmp);
}

const char *parentdir(const char *directory)
{
    static string parent;
    parent[0] = '\0';
    if(!directory) return parent;
    size_t len = strlen(directory);
    for(size_t i = len; i-- > 1;) if(isseparator(directory[i]))
    {
        copystring(parent, directory, min(i + 1, sizeof(parent)));
        break;
    }
    return parent;
}

// ---------------------------------------------------------------------------
// Files and folders

bool fileexists(const char *path, const char *mode)
{
    if(!path) return false;
    return platform::exists(writemode(mode) ? parentdir(path) : path);
}

bool createdir(const char *path)
{
    if(!path) return false;
    string dir;
    size_t len = strlen(path);
    if(len >= sizeof(dir)) return false;
    copystring(dir, path);
    if(len > 0 && dir[len - 1] == '\\') dir[len - 1] = '\0';
    return platform::makedirectory(dir);
}

size_t fixpackagedir(char *dir)
{
    path(dir);
    size_t len = strlen(dir);
    if(!len || dir[len - 1] == '\\') return len;
    if(len + 1 >= MAXSTRLEN) return 0;
    dir[len++] = '\\';
    dir[len] = '\0';
    return len;
}

bool subhomedir(char *dst, int len, const char *src)
{
    const char *sub = strstr(src, "$HOME");
    if(!sub) return true;
    string docs;
    if(!platform::documentsfolder(docs, sizeof(docs)) || !docs[0]) return false;
    string result;
    int n = snprintf(result, sizeof(result), "%.*s%s%s", int(sub - src), src, docs, sub + strlen("$HOME"));
    if(n < 0 || n >= int(sizeof(result)) || n >= len) return false;
    copystring(dst, result, len);
    return true;
}

// The directory as the lookup keeps it: "$HOME" expanded, normalised, ending
// with a backslash. A name too long for the buffer is refused, not cut.
static bool fixdirectory(const char *dir, string &pdir)
{
    if(!dir || strlen(dir) >= sizeof(pdir)) return false;
    copystring(pdir, dir);
    return subhomedir(pdir, sizeof(pdir), dir) && fixpackagedir(pdir) > 0;
}

const char *sethomedir(const char *dir)
{
    string pdir;
    if(!fixdirectory(dir, pdir)) return nullptr;
    copystring(homedir, pdir);
    return homedir;
}

const char *addpackagedir(const char *dir)
{
    string pdir;
    if(!fixdirectory(dir, pdir)) return nullptr;
    return packagedirs.add(newstring(pdir));
}

// ---------------------------------------------------------------------------
// Lookup

// Makes every missing folder along a write candidate; stops at the first one
// that can be neither found nor made, and the open that follows then fails.
static void makefolders(const char *candidate)
{
    string dirs;
    copystring(dirs, candidate);
    for(char *sep = strchr(dirs + 1, '\\'); sep; sep = strchr(sep + 1, '\\'))
    {
        *sep = '\0';
        bool ok = platform::isdirectory(dirs) || createdir(dirs);
        *sep = '\\';
        if(!ok) break;
    }
}

bool makehomedir()
{
    if(!homedir[0]) return true;
    makefolders(homedir);
    return platform::writabledirectory(homedir);
}

const char *findfile(const char *filename, const char *mode)
{
    static string s;
    if(!filename) return "";
    if(homedir[0])
    {
        bool fits = formatpath(s, "%s%s", homedir, filename);
        if(fits && fileexists(s, mode)) return s;
        if(writemode(mode))
        {
            if(fits) makefolders(s);
            return s;
        }
    }
    if(writemode(mode)) return filename;
    loopv(packagedirs)
    {
        if(formatpath(s, "%s%s", packagedirs[i], filename) && fileexists(s, mode)) return s;
    }
    return filename;
}

// Windows matches "*.ext" without regard to case; so does the listing here.
static const char *matchext(const char *name, const char *ext)
{
    if(!ext) return name + strlen(name);
    size_t namelen = strlen(name), extlen = strlen(ext);
    if(namelen <= extlen + 1) return nullptr;
    const char *dot = name + namelen - extlen - 1;
    return *dot == '.' && !strcasecmp(dot + 1, ext) ? dot : nullptr;
}

struct listing
{
    const char *ext;
    vector<char *> *files;
};

static void listentry(const char *name, bool isdir, void *data)
{
    listing &l = *(listing *)data;
    const char *end = matchext(name, l.ext);
    if(end && end > name) l.files->add(newstring(name, end - name));
}

bool listdir(const char *dir, bool rel, const char *ext, vector<char *> &files)
{
    string dirname;
    if(!dir || !formatpath(dirname, rel ? ".\\%s" : "%s", dir)) return false;
    if(!path(dirname)[0]) copystring(dirname, ".");
    listing l = { ext && ext[0] && strcmp(ext, "*") ? ext : nullptr, &files };
    return platform::listdirectory(dirname, listentry, &l);
}

// ---------------------------------------------------------------------------
// Relative paths for assets

// After normalisation no part may be absolute or keep a ".." component: the
// texture loader splits the text at "&" and strips each "<...>" prefix, so
// every part is checked as the file it will name.
static bool staysinside(const char *p)
{
    string norm;
    copystring(norm, p);
    path(norm);
    for(char *part = norm;;)
    {
        char *end = part + strcspn(part, "&");
        bool last = !*end;
        *end = '\0';
        const char *file = filestart(part, end);
        if(!file) file = part;
        if(*file && !saferelativename(file)) return false;
        if(last) return true;
        part = end + 1;
    }
}

static bool buildrelpath(char *buf, const char *dir, const char *file, const char *prefix, const char *cmd)
{
    int cmdlen = 0;
    if(file[0] == '<')
    {
        const char *close = strrchr(file, '>');
        if(close) cmdlen = int(close + 1 - file);
    }
    return formatpath(buf, "%s%.*s%s%s%s%s", prefix ? prefix : "", cmdlen, file, cmd ? cmd : "",
                      dir ? dir : "", dir ? "/" : "", file + cmdlen);
}

const char *makerelpath(const char *dir, const char *file, const char *prefix, const char *cmd)
{
    static string tmp;
    if(!file) file = "";
    bool built = buildrelpath(tmp, dir, file, prefix, cmd);
    if(built && tools::valrpath(tmp) && staysinside(tmp)) return tmp;
    // The name came from a script or a map: it cannot write control bytes.
    const char *refused = built ? tmp : file;
    fputs("Relative path not validated: ", stdout);
    writelogtext(stdout, refused, strlen(refused));
    fputs("\r\n", stdout);
    tmp[0] = '\0';
    return tmp;
}
