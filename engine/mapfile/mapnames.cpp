// The names of a map's files and their backups. Map names come from scripts
// and from the network and become paths, so only names of plain components
// are accepted.
#include "cube.h"
#include "kx_mapfiles.h"
#include "world.h"
#include "worldio.h"
#include <cctype>

string ogzname, bakname, cfgname, picname;

VARP(savebak, 0, 2, 2);

static inline bool namechar(char c)
{
    return isalnum(uchar(c)) || c == '_' || c == '-';
}

static inline bool separator(char c) { return c == '/' || c == '\\'; }

static bool endswith(const char *s, size_t len, const char *suffix)
{
    size_t slen = strlen(suffix);
    return len >= slen && !memcmp(s + len - slen, suffix, slen);
}

// Components of name characters joined by single separators.
static bool plaincomponents(const char *s, size_t len)
{
    if(!len || separator(s[0]) || separator(s[len - 1])) return false;
    loopi(int(len))
    {
        if(separator(s[i]))
        {
            if(separator(s[i + 1])) return false;
        }
        else if(!namechar(s[i])) return false;
    }
    return true;
}

bool validmapid(const char *id)
{
    if(!id) return false;
    size_t len = strlen(id);
    static const char prefix[] = "base/", suffix[] = ".tar.gz";
    size_t plen = sizeof(prefix) - 1, slen = sizeof(suffix) - 1;
    if(len <= plen + slen || strncmp(id, prefix, plen) || !endswith(id, len, suffix)) return false;
    for(size_t i = plen; i < len - slen; i++) if(!namechar(id[i])) return false;
    return true;
}

// The current map's world path: the asset id base/NAME.tar.gz less its
// extension, then "\map". Ids of any other form give no path at all.
const char *game::getclientmap()
{
    static char mapname[512];
    const char *id = world::get_curr_mapid();
    mapname[0] = '\0';
    if(validmapid(id)) snprintf(mapname, sizeof(mapname), "%.*s\\map", int(strlen(id)) - 7, id);
    return mapname;
}

bool validmapname(const char *name)
{
    if(!name) return false;
    size_t len = strlen(name);
    if(len >= 100) return false;
    if(endswith(name, len, ".ogz")) len -= 4;
    return plaincomponents(name, len);
}

void cutogz(char *s)
{
    char *ogz = strstr(s, ".ogz");
    if(ogz) *ogz = '\0';
}

void getmapfilenames(const char *fname, const char *cname, char *pakname, char *mapname, char *cfgname)
{
    char name[100];
    copystring(name, cname ? cname : fname, sizeof(name));
    cutogz(name);
    const char *slash = strpbrk(name, "/\\");
    if(slash)
    {
        copystring(pakname, name, slash - name + 1);
        copystring(cfgname, slash + 1);
    }
    else
    {
        copystring(pakname, "base");
        copystring(cfgname, name);
    }
    if(strpbrk(fname, "/\\")) copystring(mapname, fname);
    else formatstring(mapname)("base/%s", fname);
    cutogz(mapname);
}

void setmapfilenames(const char *fname, const char *cname)
{
    string pakname, mapname, mcfgname;
    getmapfilenames(fname, cname, pakname, mapname, mcfgname);
    formatstring(ogzname)("data/%s.ogz", mapname);
    if(savebak == 1) formatstring(bakname)("data/%s.BAK", mapname);
    else formatstring(bakname)("data/%s_%d.BAK", mapname, totalmillis);
    formatstring(cfgname)("data/%s/%s.cfg", pakname, mcfgname);
    formatstring(picname)("data/%s.jpg", mapname);
    path(ogzname);
    path(bakname);
    path(cfgname);
    path(picname);
}

