/*
 * Thins out the numbered siblings of a file. prunebackups fills a search with folder, prefix and
 * suffix, platform::listdirectory hands entries to onentry, which appends the matching ones, and
 * the list is sorted newest first so that everything from index keep on can go. The search sits on
 * prunebackups' stack and reaches onentry through the void pointer.
 */
#include "backups.h"
#include "cube.h"
#include "platform.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    struct found
    {
        std::string path;
        long long mtime, number, second;
        long mtimens;
    };

    struct search
    {
        std::string dir;
        const char *prefix, *suffix;
        std::vector<found> files;
    };

    // Digits, and a '-' with more digits after them, into the two numbers.
    bool numbered(const std::string &s, long long &number, long long &second)
    {
        size_t dash = s.find('-');
        std::string a = s.substr(0, dash), b = dash == std::string::npos ? "" : s.substr(dash + 1);
        // Seventeen digits at most fit a long long, so atoll cannot overflow. An empty run fails,
        // which rejects "12-" and "-3".
        auto digits = [](const std::string &t) { return !t.empty() && t.size() < 18 && t.find_first_not_of("0123456789") == std::string::npos; };
        if(!digits(a) || (dash != std::string::npos && !digits(b))) return false;
        number = atoll(a.c_str());
        second = b.empty() ? 0 : atoll(b.c_str());
        return true;
    }

    void onentry(const char *name, bool isdir, void *data)
    {
        search &s = *(search *)data;
        std::string n = name;
        size_t pre = strlen(s.prefix), suf = strlen(s.suffix);
        // The size test demands a character between prefix and suffix and stops the two from
        // overlapping in a short name.
        if(isdir || n.size() <= pre + suf || n.compare(0, pre, s.prefix) || n.compare(n.size() - suf, suf, s.suffix)) return;
        found f;
        if(!numbered(n.substr(pre, n.size() - pre - suf), f.number, f.second)) return;
        f.path = s.dir + n;
        // A file whose time cannot be read stays off the list, so it is neither counted nor
        // removed.
        if(!platform::modificationtime(f.path.c_str(), f.mtime, &f.mtimens)) return;
        s.files.push_back(f);
    }

    bool newer(const found &a, const found &b)
    {
        if(a.mtime != b.mtime) return a.mtime > b.mtime;
        if(a.mtimens != b.mtimens) return a.mtimens > b.mtimens;
        if(a.number != b.number) return a.number > b.number;
        return a.second > b.second;
    }
}

const char *filepart(const char *path)
{
    const char *sep = strrchr(path, '/'), *bsep = strrchr(path, '\\');
    if(bsep > sep) sep = bsep;
    return sep ? sep + 1 : path;
}

int prunebackups(const char *path, const char *prefix, const char *suffix, int keep)
{
    if(!path || !prefix || !suffix) return 0;
    search s;
    s.prefix = prefix;
    s.suffix = suffix;
    // Keeps the trailing separator, since onentry appends the bare name to it.
    s.dir = std::string(path, filepart(path) - path);
    if(!platform::listdirectory(s.dir.empty() ? "." : s.dir.c_str(), onentry, &s)) return 0;
    std::sort(s.files.begin(), s.files.end(), newer);
    int removed = 0;
    // A negative keep acts as 0.
    for(size_t i = max(keep, 0); i < s.files.size(); i++) if(platform::removefile(s.files[i].path.c_str())) removed++;
    return removed;
}
