// What the map loader is willing to inflate. A compressed map can unpack to
// far more than its size (a gigabyte of zeros fits in a megabyte), so each
// section of a map being read gets the most bytes that the header's counts
// can need, and a section that asks for more is refused at once instead of
// being inflated to its end.
#ifndef KORVEX_MAPBUDGET_H
#define KORVEX_MAPBUDGET_H

#include "cube.h"

struct mapbudget : stream
{
    stream *file;
    const char *mapname;
    const char *section = "header";
    long long left = 0;
    bool exceeded = false;

    mapbudget(stream *file, const char *mapname) : file(file), mapname(mapname) {}

    // The section read next may use at most bytes; what an earlier one left
    // unused does not carry over.
    void begin(const char *name, long long bytes)
    {
        section = name;
        left = max(bytes, 0LL);
    }

    void close() override {}
    bool end() override { return exceeded || file->end(); }
    bool failed() override { return exceeded || file->failed(); }

    int read(void *buf, int len) override
    {
        if(len <= 0 || !take(len)) return 0;
        return file->read(buf, len);
    }

    int getchar() override { return take(1) ? file->getchar() : -1; }

private:
    bool take(int len)
    {
        if(left >= len)
        {
            left -= len;
            return true;
        }
        if(!exceeded) conoutf(CON_ERROR, "map %s: the %s section is larger than the header's counts allow", mapname, section);
        exceeded = true;
        left = 0;
        return false;
    }
};

#endif
