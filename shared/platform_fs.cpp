// The file system on Linux. The engine names files with backslashes, as on
// Windows; each call here turns them into slashes first. Opening keeps the
// Windows rule that a directory is not a file.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    // Gives back buf on success. A null path, a zero len or a path that does not fit yields null
    // with buf left untouched, so a name is never cut short. The loop runs to i == n, which copies
    // the terminator too: a path of 4 characters needs a len of at least 5.
    const char *nativepath(const char *path, char *buf, size_t len)
    {
        if(!path || !len) return nullptr;
        size_t n = strlen(path);
        if(n >= len) return nullptr;
        for(size_t i = 0; i <= n; i++) buf[i] = path[i] == '\\' ? '/' : path[i];
        return buf;
    }

    // A path that does not fit the system's limit names nothing.
    struct native
    {
        char buf[PATH_MAX];
        // Points into this object's own buf, or is null when the conversion was refused, so it may
        // be used only while the object lives and callers test it before any system call.
        const char *path;
        explicit native(const char *p) : path(nativepath(p, buf, sizeof(buf))) {}
    };

    FILE *openfile(const char *path, const char *mode)
    {
        native p(path);
        if(!p.path || !mode) return nullptr;
        FILE *f = fopen(p.path, mode);
        if(!f) return nullptr;
        struct stat st;
        // On Linux fopen can open a directory for reading, so the open stream itself is checked; a
        // failed fstat is treated the same way.
        if(fstat(fileno(f), &st) || S_ISDIR(st.st_mode))
        {
            fclose(f);
            // Set after fclose, which may change errno itself.
            errno = EISDIR;
            return nullptr;
        }
        return f;
    }

    // Follows symbolic links, so a link whose target is gone counts as missing. Null, empty and
    // overlong paths fail here as well, and st is then not filled.
    static bool statpath(const char *path, struct stat &st)
    {
        native p(path);
        return p.path && p.path[0] && !stat(p.path, &st);
    }

    bool exists(const char *path)
    {
        struct stat st;
        return statpath(path, st);
    }

    bool isdirectory(const char *path)
    {
        struct stat st;
        return statpath(path, st) && S_ISDIR(st.st_mode);
    }

    bool makedirectory(const char *path)
    {
        native p(path);
        // The mode is narrowed by the process's umask. The parent must already exist, so a deeper
        // path has to be made level by level, as makefolders does.
        return p.path && p.path[0] && !mkdir(p.path, 0777);
    }

    bool removefile(const char *path)
    {
        native p(path);
        return p.path && !unlink(p.path);
    }

    bool renamefile(const char *from, const char *to)
    {
        native f(from), t(to);
        // rename swaps the target in one step but works only within one file system; across two it
        // fails and both names stay as they were.
        return f.path && t.path && !rename(f.path, t.path);
    }

    bool linkfile(const char *from, const char *to)
    {
        native f(from), t(to);
        return f.path && t.path && !link(f.path, t.path);
    }

    // Leaves both outputs unchanged on failure.
    bool modificationtime(const char *path, long long &seconds, long *nanoseconds)
    {
        struct stat st;
        if(!statpath(path, st)) return false;
        seconds = (long long)st.st_mtim.tv_sec;
        if(nanoseconds) *nanoseconds = long(st.st_mtim.tv_nsec);
        return true;
    }

    static bool entryisdir(const char *dir, const struct dirent *e)
    {
        // The type stored in the entry saves a stat call. It is not enough when the file system
        // reports none, or for a link, where the target decides: a link to a folder counts as a
        // folder, a dangling one does not.
        if(e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return e->d_type == DT_DIR;
        char full[PATH_MAX];
        int n = snprintf(full, sizeof(full), "%s/%s", dir, e->d_name);
        struct stat st;
        return n > 0 && size_t(n) < sizeof(full) && !stat(full, &st) && S_ISDIR(st.st_mode);
    }

    bool listdirectory(const char *dir, direntryfun found, void *data)
    {
        native p(dir);
        if(!p.path || !found) return false;
        DIR *d = opendir(p.path);
        if(!d) return false;
        while(const struct dirent *e = readdir(d))
        {
            if(!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            // The name belongs to the directory stream and may be overwritten by the next readdir,
            // so a callback that keeps it must copy it, as listentry does.
            found(e->d_name, entryisdir(p.path, e), data);
        }
        closedir(d);
        return true;
    }

    // ---------------------------------------------------------------------------
    // The documents folder

    static bool copyfolder(char *buf, size_t len, const char *a, const char *b = "")
    {
        int n = snprintf(buf, len, "%s%s", a, b);
        // Empty or cut-off results are refused. The loop below then strips trailing slashes but
        // stops at one character, so "/data//" becomes "/data" while "/" stays.
        if(n <= 0 || size_t(n) >= len) return false;
        while(n > 1 && buf[n - 1] == '/') buf[--n] = '\0';
        return true;
    }

    // The HOME variable wins over the password database. The result points to storage owned by the
    // C library: it is not to be freed, and later calls may overwrite it.
    static const char *userhome()
    {
        const char *home = getenv("HOME");
        if(home && home[0]) return home;
        const struct passwd *pw = getpwuid(getuid());
        return pw && pw->pw_dir && pw->pw_dir[0] ? pw->pw_dir : nullptr;
    }

    // The value of a line XDG_DOCUMENTS_DIR="..." as the shell would read it:
    // quotes removed, backslash escapes undone, a leading $HOME expanded.
    // Only absolute folders count.
    static bool parsedirline(const char *line, const char *home, char *buf, size_t len)
    {
        const char *key = "XDG_DOCUMENTS_DIR=";
        while(*line == ' ' || *line == '\t') line++;
        if(strncmp(line, key, strlen(key))) return false;
        const char *v = line + strlen(key);
        if(*v++ != '"') return false;
        char value[PATH_MAX];
        size_t n = 0;
        for(; *v && *v != '"'; v++)
        {
            // Steps over the backslash so that the next character is taken literally; an escaped
            // quote therefore does not end the value.
            if(*v == '\\' && v[1]) v++;
            if(n + 1 >= sizeof(value)) return false;
            value[n++] = *v;
        }
        value[n] = '\0';
        // The loop also stops at the end of the line, so a value without its closing quote is
        // refused.
        if(*v != '"') return false;
        // With home "/home/u", "$HOME/Docs" gives "/home/u/Docs" and a bare "$HOME" gives the home
        // folder. "$HOMEX/Docs" is not expanded and then fails the test for a leading slash.
        if(!strncmp(value, "$HOME", 5) && (value[5] == '/' || !value[5])) return copyfolder(buf, len, home, value + 5);
        return value[0] == '/' && copyfolder(buf, len, value);
    }

    static bool userdirsfolder(const char *home, char *buf, size_t len)
    {
        char file[PATH_MAX];
        const char *config = getenv("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored in favour of .config in the home folder.
        int n = config && config[0] == '/' ?
            snprintf(file, sizeof(file), "%s/user-dirs.dirs", config) :
            snprintf(file, sizeof(file), "%s/.config/user-dirs.dirs", home);
        if(n <= 0 || size_t(n) >= sizeof(file)) return false;
        FILE *f = fopen(file, "r");
        if(!f) return false;
        char line[PATH_MAX + 64];
        bool found = false;
        // The first line that parses ends the search; comments and other keys fail in parsedirline
        // and are passed over.
        while(!found && fgets(line, sizeof(line), f))
        {
            line[strcspn(line, "\r\n")] = '\0';
            found = parsedirline(line, home, buf, len);
        }
        fclose(f);
        return found;
    }

    bool documentsfolder(char *buf, size_t len)
    {
        if(!buf || !len) return false;
        const char *env = getenv("XDG_DOCUMENTS_DIR");
        // An absolute value settles the matter: if it does not fit in buf the call fails without
        // trying the later sources. Whether the folder exists is not checked here.
        if(env && env[0] == '/') return copyfolder(buf, len, env);
        const char *home = userhome();
        if(!home) return false;
        return userdirsfolder(home, buf, len) || copyfolder(buf, len, home, "/Documents");
    }
}
