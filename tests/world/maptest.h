// Helpers for map file tests: a stream over memory, a writer of raw map
// bytes for hand-made files of any version, gzip files through zlib itself,
// and a fixture that gives each test a home directory of its own.
#ifndef KORVEX_TEST_MAPTEST_H
#define KORVEX_TEST_MAPTEST_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "testsupport.h"
#include "scriptrun.h"
#include "stdoutcapture.h"

#include "world.h"
#include "worldio.h"
#include "blend.h"
#include "lightmap.h"
#include "pvs.h"
#include "vslot.h"
#include "kx_lua.h"
#include "entities.h"

namespace maptest
{
    // A stream over a string: reads from the start, writes append.
    struct memstream : stream
    {
        std::string data;
        size_t pos = 0;

        memstream() {}
        explicit memstream(const std::string &d) : data(d) {}
        void close() override {}
        bool end() override { return pos >= data.size(); }
        long tell() override { return long(pos); }
        int read(void *buf, int len) override
        {
            size_t n = std::min(size_t(std::max(len, 0)), data.size() - std::min(pos, data.size()));
            if(n) memcpy(buf, data.data() + pos, n);
            pos += n;
            return int(n);
        }
        int write(const void *buf, int len) override
        {
            data.append((const char *)buf, len);
            return len;
        }
    };

    // Little-endian map bytes.
    struct mapbytes
    {
        std::string data;

        mapbytes &u8(int v) { data.push_back(char(v)); return *this; }
        mapbytes &u16(int v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
        mapbytes &i32(int v) { u16(v & 0xFFFF); return u16((uint(v) >> 16) & 0xFFFF); }
        mapbytes &f32(float f) { int v; memcpy(&v, &f, 4); return i32(v); }
        mapbytes &bytes(const std::string &s) { data += s; return *this; }
        mapbytes &fill(int n, int v) { data.append(n, char(v)); return *this; }
        mapbytes &str(const std::string &s) { u16(int(s.size())); return bytes(s); }
    };

    // The current header: 40 bytes (36 for version 29).
    inline mapbytes octaheaderbytes(int version, int worldsize, int numents = 0, int numpvs = 0, int lightmaps = 0,
                                    int blendmap = 0, int numvars = 0, int numvslots = 0)
    {
        mapbytes b;
        b.bytes("OCTA").i32(version).i32(40).i32(worldsize).i32(numents).i32(numpvs).i32(lightmaps);
        b.i32(blendmap).i32(numvars);
        if(version >= 30) b.i32(numvslots);
        return b;
    }

    // The old 196-byte header of versions 1 to 28, with zeros but for the
    // fields given.
    struct compatfields
    {
        int lightprecision = 0, lighterror = 0, lightlod = 0;
        int ambient = 0, blendmap = 0, lerpangle = 0, lerpsubdiv = 0, lerpsubdivsize = 0, bumperror = 0;
        std::string title = "old map";
    };

    inline mapbytes compatheaderbytes(int version, int worldsize, const compatfields &c, int numents = 0, int lightmaps = 0)
    {
        mapbytes b;
        b.bytes("OCTA").i32(version).i32(196).i32(worldsize).i32(numents).i32(0).i32(lightmaps);
        b.i32(c.lightprecision).i32(c.lighterror).i32(c.lightlod);
        b.u8(c.ambient).fill(3, 0).u8(c.blendmap).u8(c.lerpangle).u8(c.lerpsubdiv).u8(c.lerpsubdivsize).u8(c.bumperror);
        b.fill(9, 0).fill(10, 0);
        std::string title = c.title.substr(0, 128);
        b.bytes(title).fill(128 - int(title.size()), 0);
        return b;
    }

    // The sections between the header and the octree as a file of that
    // version holds them when it keeps nothing there.
    inline mapbytes emptypreamble(int version)
    {
        mapbytes b;
        if(version >= 16) b.u8(3).bytes("fps").u8(0).u16(0).u16(0);
        if(version >= 14) b.u16(0);
        else b.fill(256, 0);
        return b;
    }

    // One node record of a leaf of the given kind (1 empty, 2 solid) with
    // textures tex and nothing else.
    inline mapbytes leafbytes(int version, int kind, int tex = 1, int material = -1)
    {
        mapbytes b;
        b.u8(kind);
        loopi(6) { if(version <= 13) b.u8(tex); else b.u16(tex); }
        if(version <= 6) return b.fill(3, 0);
        if(material >= 0) b.u8(0x80).u8(material);
        else b.u8(0);
        return b;
    }

    // Eight root cells: the lower four solid, the upper four empty.
    inline mapbytes floorbytes(int version)
    {
        mapbytes b;
        loopi(8) b.bytes(leafbytes(version, i < 4 ? 2 : 1).data);
        return b;
    }

    inline std::string gzipped(const std::string &raw)
    {
        z_stream z;
        memset(&z, 0, sizeof(z));
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, raw.size()) + 64, '\0');
        z.next_in = (Bytef *)raw.data();
        z.avail_in = uInt(raw.size());
        z.next_out = (Bytef *)&out[0];
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    inline std::string gunzipfile(const std::string &path)
    {
        gzFile f = gzopen(path.c_str(), "rb");
        if(!f) return "";
        std::string out;
        char buf[65536];
        int n;
        while((n = gzread(f, buf, sizeof(buf))) > 0) out.append(buf, n);
        gzclose(f);
        return out;
    }

    // Each test has a home directory of its own, where maps are written and
    // looked for first, and starts from an empty world.
    // Loads a map file the way the client reads it, every section
    // included; returns whether the world was replaced.
    inline bool loadclientmap(const std::string &name)
    {
        setmapfilenames(name.c_str(), nullptr);
        stream *f = opengzfile(ogzname, "rb");
        if(!f) return false;
        octaheader hdr;
        compatheader chdr;
        bool ok = readmapheader(f, ogzname, hdr, chdr) && readmapbody(f, ogzname, name.c_str(), hdr, chdr, true);
        delete f;
        return ok;
    }

    struct maptest : ::testing::Test
    {
        testsupport::tempdir home;

        void SetUp() override
        {
            sethomedir(home.path.c_str());
            emptymap(10, true, nullptr, false);
        }
        void TearDown() override
        {
            emptymap(10, true, nullptr, false);
            homedir[0] = '\0';
        }

        std::string mapfile(const std::string &name) const { return home.file("data/" + name + ".ogz"); }

        void writemap(const std::string &name, const std::string &raw)
        {
            testsupport::shell("mkdir -p '" + home.file("data/base") + "'");
            testsupport::writefile(mapfile(name), gzipped(raw));
        }

        bool loadmap(const std::string &name) { return loadclientmap(name); }
    };

    // A map test with a fresh script state. eval runs a chunk and answers
    // its first result through tostring, or "error: ..."; what the chunk
    // printed is added to printed.
    // A new entity at o, its index.
    inline int addent(int type, const vec &o, int attr1 = 0, int attr2 = 0)
    {
        extentity *e = new extentity;
        e->type = uchar(type);
        e->o = o;
        e->attr1 = short(attr1);
        e->attr2 = short(attr2);
        entities::storage.add(e);
        return entities::storage.length() - 1;
    }

    struct scriptmaptest : maptest
    {
        std::string printed;

        void SetUp() override
        {
            maptest::SetUp();
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
        }

        void TearDown() override
        {
            lua::engine.pop(0);
            maptest::TearDown();
        }

        std::string eval(const std::string &code)
        {
            return scriptrun::eval(code, printed);
        }
    };
}

#endif
