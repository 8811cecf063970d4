// The backup a save keeps of the map file it replaces, and the leftovers of
// saves that never finished. The previous file stays under the map's name
// until the new one takes it in one rename, so the backup is a second name
// for it (or a copy), never the file itself moved away.
#include "backups.h"
#include "cube.h"
#include "platform.h"
#include "replacefile.h"
#include "worldio.h"

#include <string>

namespace
{
    // The map file's name without its folder and ".ogz": what its backups'
    // names begin with.
    std::string mapbase(const char *target)
    {
        std::string name = filepart(target);
        if(name.size() > 4 && !name.compare(name.size() - 4, 4, ".ogz")) name.resize(name.size() - 4);
        return name;
    }

    // A second name for the file, made under a temporary name first so
    // that the backup's name never holds a part of it.
    bool linked(const char *from, const char *to)
    {
        std::string temp = std::string(to) + ".tmp";
        platform::removefile(temp.c_str());
        if(platform::linkfile(from, temp.c_str()) && platform::renamefile(temp.c_str(), to)) return true;
        platform::removefile(temp.c_str());
        return false;
    }

    // A copy, where the file system has no second names.
    bool copied(const char *from, const char *to)
    {
        FILE *in = platform::openfile(from, "rb");
        if(!in) return false;
        filereplacement out;
        stream *f = out.begin(to, "wb");
        bool ok = f != nullptr;
        char buf[65536];
        for(size_t n; ok && (n = fread(buf, 1, sizeof(buf), in)) > 0;) ok = f->write(buf, int(n)) == int(n);
        ok = ok && !ferror(in);
        fclose(in);
        return out.finish(ok);
    }
}

bool backup(const char *name, const char *backupname)
{
    string from, to;
    copystring(from, findfile(name, "wb"));
    copystring(to, findfile(backupname, "wb"));
    if(!platform::exists(from) || platform::isdirectory(from)) return false;
    return linked(from, to) || copied(from, to);
}

void prunemapbackups(const char *target)
{
    std::string base = mapbase(target);
    prunebackups(target, (base + "_").c_str(), ".BAK");
}

void removestalesaves(const char *target)
{
    std::string base = mapbase(target), folder(target, filepart(target) - target);
    platform::removefile((std::string(target) + ".tmp").c_str());
    platform::removefile((folder + base + ".BAK.tmp").c_str());
    prunebackups(target, (base + "_").c_str(), ".BAK.tmp", 0);
}
