// Zip archives mounted into the data tree, tested through archives made by
// Info-ZIP (and python3 for the damaged ones) in a scratch folder.
#include "cube.h"
#include "zip.h"
#include "lookupstate.h"
#include "noisedata.h"
#include "testsupport.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

// Refers to the debug switch defined elsewhere. The tests turn it on around single calls to get
// the extra messages they check.
EXTVAR(dbgzip);

namespace
{
    typedef std::vector<std::pair<std::string, std::string>> filelist;

    // Text that deflates well but not to nothing: numbered lines with
    // pseudo-random values.
    std::string textdata(size_t len, uint seed)
    {
        std::string s;
        while(s.size() < len)
        {
            // A linear congruential step in wrapping 32-bit arithmetic, so the same seed gives the
            // same text on each run. The line uses the upper 16 bits because the low bits of such
            // a generator repeat quickly.
            seed = seed * 1103515245 + 12345;
            s += "line " + std::to_string(s.size()) + " value " + std::to_string(seed >> 16) + "\n";
        }
        // The last line usually overshoots, so the text is cut to the exact length asked for.
        s.resize(len);
        return s;
    }

    ::testing::AssertionResult contains(const std::string &text, const std::string &part)
    {
        if(text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << part << "\" not in:\n" << text;
    }

    std::string readall(stream *s, int chunk)
    {
        std::string out;
        std::vector<char> buf(chunk);
        // Stops on zero and on a negative result alike, so a stream that fails gives what it
        // delivered up to then.
        for(int n; (n = s->read(buf.data(), chunk)) > 0;) out.append(buf.data(), n);
        return out;
    }

    std::string readsome(stream *s, int len)
    {
        std::string buf(len, '\0');
        // One single read, unlike readall. A result shorter than len tells the caller that the end
        // was reached, and a failed read counts as empty.
        int n = s->read(&buf[0], len);
        buf.resize(n > 0 ? n : 0);
        return buf;
    }

    // The whole content of a mounted entry, or "<none>" when it cannot be opened.
    std::string entry(const char *name)
    {
        stream *s = openzipfile(name, "rb");
        if(!s) return "<none>";
        std::string out = readall(s, 4096);
        // An open stream keeps its archive from being removed, so it is closed here before the
        // caller goes on.
        delete s;
        return out;
    }
}

struct ZipTest : ::testing::Test
{
    testsupport::tempdir tmp;
    // Archives that TearDown has to unmount. A test that removes one itself must take it off this
    // list.
    std::vector<std::string> mounted;

    // Runs before the members are destroyed, so the archives are unmounted while the scratch
    // folder still exists. The home directory and the debug switch are global and would otherwise
    // carry over into the next test.
    void TearDown() override
    {
        for(const std::string &z : mounted) removezip(z.c_str());
        homedir[0] = '\0';
        dbgzip = 0;
    }

    // What the console printed while fn ran.
    std::string console(const std::function<void()> &fn)
    {
        std::string file = tmp.file("console.txt");
        // Text still buffered from earlier would otherwise be written into the file and be taken
        // for output of fn.
        fflush(stdout);
        fflush(stderr);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Keeps the real outputs under new descriptors, so they can be put back after 1 and 2 are
        // pointed at the file.
        int out = dup(1), err = dup(2);
        dup2(fd, 1);
        dup2(fd, 2);
        fn();
        // Flushing must come before the descriptors are switched back, or the last lines would go
        // to the real console and be missing from the file.
        fflush(stdout);
        fflush(stderr);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        close(fd);
        return testsupport::readfile(file);
    }

    // Packs the files, in the order given, into tmp/zipname with Info-ZIP.
    // Names ending in "/" become folder entries.
    std::string makezip(const std::string &zipname, const filelist &files, const std::string &options = "")
    {
        // A staging folder for each archive name keeps files of different archives apart.
        std::string stage = tmp.file("stage-" + zipname);
        std::string list;
        for(const auto &f : files)
        {
            std::filesystem::path p = stage + "/" + f.first;
            // Info-ZIP packs what it finds on disk, so a folder entry needs a real folder.
            if(f.first.back() == '/') std::filesystem::create_directories(p);
            else
            {
                std::filesystem::create_directories(p.parent_path());
                testsupport::writefile(p.string(), f.second);
            }
            // Naming each file, without recursion, makes the order in the archive the order of the
            // list. Tests that patch the first record depend on it.
            list += " '" + f.first + "'";
        }
        std::string zip = tmp.file(zipname);
        // Changing into the staging folder makes the stored names relative to it. -X leaves out
        // extra file attributes.
        testsupport::runresult r = testsupport::shell("cd '" + stage + "' && zip -q -X " + options + " '" + zip + "'" + list);
        EXPECT_EQ(r.status, 0) << r.output;
        return zip;
    }

    // Writes an archive with python3's zipfile, which stores names that
    // Info-ZIP would not; each entry holds "content of " and its name.
    std::string pyzip(const std::string &zipname, const std::vector<std::string> &names)
    {
        std::string zip = tmp.file(zipname), script = tmp.file(zipname + ".py"), list;
        // Builds a Python list literal by plain quoting, so a name must not hold a quote or a
        // backslash.
        for(const std::string &name : names) list += "'" + name + "', ";
        testsupport::writefile(script,
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    for name in [" + list + "]:\n"
            "        z.writestr(zipfile.ZipInfo(name), 'content of ' + name)\n");
        testsupport::runresult r = testsupport::shell("python3 '" + script + "' '" + zip + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        return zip;
    }

    // Runs a python3 snippet on the archive's bytes: d (a bytearray), e (the
    // end record's position), cd (the first directory record's position)
    // and the patch helpers u16(pos, value) and u32(pos, value).
    void patchzip(const std::string &zip, const std::string &snippet)
    {
        // One fixed name is enough, since each call writes the script anew and runs it at once.
        std::string script = tmp.file("patch.py");
        testsupport::writefile(script,
            "import struct, sys\n"
            "p = sys.argv[1]\n"
            "d = bytearray(open(p, 'rb').read())\n"
            "e = d.rfind(b'PK\\x05\\x06')\n"
            "cd = struct.unpack_from('<I', d, e + 16)[0] if e >= 0 else 0\n"
            "def u16(o, v): struct.pack_into('<H', d, o, v)\n"
            "def u32(o, v): struct.pack_into('<I', d, o, v)\n"
            + snippet + "\n"
            "open(p, 'wb').write(d)\n");
        testsupport::runresult r = testsupport::shell("python3 '" + script + "' '" + zip + "'");
        ASSERT_EQ(r.status, 0) << r.output;
    }

    bool mount(const std::string &zip, const char *mountdir = nullptr, const char *strip = nullptr)
    {
        bool ok = addzip(zip.c_str(), mountdir, strip);
        // Failed mounts are not recorded, so TearDown removes only what was really added.
        if(ok) mounted.push_back(zip);
        return ok;
    }

    // Packs and mounts a new archive and opens the entry name in it; null
    // when any step fails.
    stream *mountandopen(const std::string &zipname, const filelist &files, const std::string &options, const char *name)
    {
        // The archive is recorded by mount, so the caller only has to delete the stream.
        return mount(makezip(zipname, files, options)) ? openzipfile(name, "rb") : nullptr;
    }
};

// ---------------------------------------------------------------------------
// Reading entries

TEST_F(ZipTest, EntriesReadBackByteExactStoredAndDeflated)
{
    const filelist files = {
        {"data/", ""},
        {"data/small.txt", textdata(3000, 1)},
        {"data/models/tree/big.txt", textdata(400000, 2)},
        {"data/sounds/noise.bin", noisedata(70000, 3)},
    };
    // The zip method numbers are 0 for stored and 8 for deflated. The debug listing shows them,
    // which proves that each option really produced the kind of entry meant.
    const struct { const char *options; int method; } cases[] = { {"-0", 0}, {"-9", 8} };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.options);
        std::string zip = makezip(std::string("read") + c.options + ".zip", files, c.options);
        dbgzip = 1;
        // The listing of single files appears only with the debug switch on, so it is set for the
        // mount and cleared before the reads.
        std::string out = console([&] { ASSERT_TRUE(mount(zip)); });
        dbgzip = 0;
        EXPECT_TRUE(contains(out, "added zip " + enginepath(zip)));
        EXPECT_TRUE(contains(out, "file data\\models\\tree\\big.txt, size 400000, compress " + std::to_string(c.method)));
        EXPECT_FALSE(contains(out, "file data\\,")) << "folder entries are not mounted";

        for(const auto &f : files)
        {
            if(f.first.back() == '/') continue;
            SCOPED_TRACE(f.first);
            // Entries are registered with backslashes, so the archive name is converted before it
            // is looked up.
            std::string name = enginepath(f.first);
            // The first size is larger than any entry, so one read may take it whole. Seven bytes
            // at a time instead makes reads end and start at odd places within the stream's
            // buffers.
            for(int chunk : {1 << 20, 7})
            {
                stream *s = openzipfile(name.c_str(), "rb");
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->size(), long(f.second.size()));
                EXPECT_EQ(readall(s, chunk), f.second) << "chunk " << chunk;
                EXPECT_TRUE(s->end());
                delete s;
            }
        }
        EXPECT_TRUE(removezip(zip.c_str()));
        // The archive was removed just above, so TearDown must not try again. Removing it also
        // keeps the stored entries from being found in the next round.
        mounted.clear();
    }
}

TEST_F(ZipTest, SeeksLandOnTheRightBytes)
{
    const std::string big = textdata(200000, 4);
    const long len = long(big.size());
    for(const char *options : {"-0", "-9"})
    {
        SCOPED_TRACE(options);
        stream *s = mountandopen(std::string("seek") + options + ".zip", {{"data/big.txt", big}}, options, "data\\big.txt");
        ASSERT_NE(s, nullptr);

        // Each seek is followed by a read of 100 bytes.
        const struct { long offset; int whence; long expect; } steps[] = {
            {1000, SEEK_SET, 1000},
            {500, SEEK_CUR, 1600},          // forward from 1100
            {-2000, SEEK_END, len - 2000},
            {10, SEEK_SET, 10},             // backward: restarts inflation
            {150000, SEEK_SET, 150000},
            {-149000, SEEK_CUR, 1100},
            {len + 50, SEEK_SET, len},      // past the end: at the end
            {0, SEEK_SET, 0},               // and back from there
            {len - 10, SEEK_SET, len - 10},
        };
        for(const auto &step : steps)
        {
            SCOPED_TRACE(step.offset);
            ASSERT_TRUE(s->seek(step.offset, step.whence));
            EXPECT_EQ(s->tell(), step.expect);
            // For the step past the end this starts exactly at the length, which substr allows,
            // and gives an empty string.
            std::string want = big.substr(step.expect, 100);
            EXPECT_EQ(readsome(s, 100), want);
            // Arriving at the end is not enough to set the end state. It shows once a read came up
            // short.
            EXPECT_EQ(s->end(), want.size() < 100);
        }
        // 7 is none of the three seek origins, so the call has to fail.
        EXPECT_FALSE(s->seek(0, 7));
        delete s;
    }
}

TEST_F(ZipTest, SeekingToTheEndReportsTheSize)
{
    // What an SDL_RWops size query does: seek to the end, tell, seek back.
    const std::string big = textdata(50000, 5);
    for(const char *options : {"-0", "-9"})
    {
        SCOPED_TRACE(options);
        stream *s = mountandopen(std::string("end") + options + ".zip", {{"data/a.txt", big}}, options, "data\\a.txt");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(readsome(s, 10), big.substr(0, 10));
        ASSERT_TRUE(s->seek(0, SEEK_END));
        EXPECT_EQ(s->tell(), long(big.size()));
        // Reading nothing at the end raises the end state. The seek back to the start must clear
        // it again, or the full read below would be refused.
        EXPECT_EQ(readsome(s, 10), "");
        EXPECT_TRUE(s->end());
        ASSERT_TRUE(s->seek(0, SEEK_SET));
        EXPECT_FALSE(s->end());
        EXPECT_EQ(readall(s, 999), big);
        delete s;
    }
}

TEST_F(ZipTest, NegativeSeekClampsWhenStoredAndFailsWhenDeflated)
{
    const std::string text = textdata(20000, 6);
    // A stored entry clamps the target -5 to position 0. A deflated one refuses the seek and stays
    // at 100, where the first read left it.
    const struct { const char *options; bool ok; long pos; } cases[] = { {"-0", true, 0}, {"-9", false, 100} };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.options);
        stream *s = mountandopen(std::string("neg") + c.options + ".zip", {{"data/a.txt", text}}, c.options, "data\\a.txt");
        ASSERT_NE(s, nullptr);
        readsome(s, 100);
        EXPECT_EQ(s->seek(-5, SEEK_SET), c.ok);
        EXPECT_EQ(s->tell(), c.pos);
        // Reading on shows that the stream and its reported position still agree, after the
        // refusal as well.
        EXPECT_EQ(readsome(s, 50), text.substr(c.pos, 50));
        delete s;
    }
}

TEST_F(ZipTest, SmallDeflatedEntryRereadsFromItsBuffer)
{
    const std::string text = textdata(30000, 7);   // deflates to well under 16 KB
    stream *s = mountandopen("small.zip", {{"data/s.txt", text}}, "-9", "data\\s.txt");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readall(s, 4096), text);
    // The stream has been read to its end, so the first seek goes all the way back. The second
    // skips forward and the third goes back once more.
    for(long pos : {0L, 12345L, 5L})
    {
        ASSERT_TRUE(s->seek(pos, SEEK_SET));
        EXPECT_EQ(readsome(s, 200), text.substr(pos, 200));
    }
    delete s;
}

TEST_F(ZipTest, StreamsOfOneArchiveInterleave)
{
    const std::string big = textdata(300000, 8), noise = noisedata(90000, 9);
    for(const char *options : {"-0", "-9"})
    {
        SCOPED_TRACE(options);
        std::string zip = makezip(std::string("two") + options + ".zip",
            {{"data/big.txt", big}, {"data/noise.bin", noise}}, options);
        ASSERT_TRUE(mount(zip));
        struct reader { stream *s; const std::string *want; std::string got; };
        // Two streams read the same entry and one reads another, all through one archive. Each has
        // to keep its own position, since any read by another stream moves the shared file.
        std::vector<reader> readers = {
            {openzipfile("data\\big.txt", "rb"), &big, ""},
            {openzipfile("data\\noise.bin", "rb"), &noise, ""},
            {openzipfile("data\\big.txt", "rb"), &big, ""},
        };
        for(reader &r : readers) ASSERT_NE(r.s, nullptr);
        // Runs until a whole round brings no data for any reader, so the shorter entry may finish
        // while the others go on.
        for(int round = 0, more = true; more; round++)
        {
            more = false;
            for(size_t i = 0; i < readers.size(); i++)
            {
                // Different sizes of 1000, 1333 and 1666 bytes keep the readers from moving in
                // step.
                std::string part = readsome(readers[i].s, 1000 + int(i) * 333);
                readers[i].got += part;
                more |= !part.empty();
            }
            // One stream jumps back now and then, moving the shared file.
            if(round == 30)
            {
                ASSERT_TRUE(readers[2].s->seek(0, SEEK_SET));
                readers[2].got.clear();
            }
        }
        for(reader &r : readers)
        {
            EXPECT_EQ(r.got, *r.want);
            delete r.s;
        }
    }
}

TEST_F(ZipTest, OpenfileFindsArchiveBeforeHomeDirectory)
{
    std::string home = tmp.file("home");
    std::filesystem::create_directories(home + "/data");
    testsupport::writefile(home + "/data/same.txt", "from home");
    ASSERT_NE(sethomedir(home.c_str()), nullptr);
    // The same name exists in the home folder and in the archive with different content, so the
    // text read tells which one was opened.
    std::string zip = makezip("over.zip", {{"data/same.txt", "from zip"}});
    ASSERT_TRUE(mount(zip));

    stream *s = openfile("data\\same.txt", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readall(s, 100), "from zip");
    delete s;

    // Without the archive the same name leads to the home folder, so the archive only covered the
    // file there.
    ASSERT_TRUE(removezip(zip.c_str()));
    mounted.clear();
    s = openfile("data\\same.txt", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readall(s, 100), "from home");
    delete s;
}

// ---------------------------------------------------------------------------
// Where entries are mounted

TEST_F(ZipTest, MountFolderAndStripRules)
{
    // Without a mount folder the place is worked out from the entries. A map at the root, or in
    // one folder holding everything, goes to data\base. One stray file outside that folder stops
    // this. A folder holding a data tree is stripped, so pack/data/b.cfg becomes data\b.cfg while
    // other/x.txt keeps its name. A mount folder given by the caller turns the guessing off.
    const struct
    {
        const char *label;
        filelist files;
        const char *mountdir, *strip;
        std::vector<std::string> present, absent;  // present entries hold "<their name in the archive>"
    } cases[] = {
        {"map at the root", {{"mymap.ogz", ""}, {"mymap.cfg", ""}}, nullptr, nullptr,
            {"data\\base\\mymap.ogz", "data\\base\\mymap.cfg"}, {"mymap.ogz"}},
        {"map in a folder holding everything", {{"mymap/", ""}, {"mymap/mymap.ogz", ""}, {"mymap/map.lua", ""}}, nullptr, nullptr,
            {"data\\base\\mymap.ogz", "data\\base\\map.lua"}, {"mymap\\mymap.ogz", "data\\base\\mymap\\mymap.ogz"}},
        {"map folder with a stray entry", {{"mymap/mymap.ogz", ""}, {"mymap/map.lua", ""}, {"readme.txt", ""}}, nullptr, nullptr,
            {"mymap\\mymap.ogz", "mymap\\map.lua", "readme.txt"}, {"data\\base\\mymap.ogz", "data\\base\\readme.txt"}},
        {"data tree inside a folder", {{"pack/", ""}, {"pack/data/", ""}, {"pack/data/textures/a.png", ""}, {"pack/data/b.cfg", ""}, {"other/x.txt", ""}},
            nullptr, nullptr, {"data\\textures\\a.png", "data\\b.cfg", "other\\x.txt"}, {"pack\\data\\textures\\a.png"}},
        {"data tree at the root holding a map", {{"data/maps/x.ogz", ""}}, nullptr, nullptr,
            {"data\\maps\\x.ogz"}, {"data\\base\\data\\maps\\x.ogz"}},
        {"mount folder and strip given", {{"pack/a.txt", ""}, {"b.txt", ""}}, "extra/", "pack\\",
            {"extra\\a.txt", "extra\\b.txt"}, {"pack\\a.txt", "a.txt"}},
        {"mount folder given: no guessing", {{"mymap.ogz", ""}}, "x", nullptr,
            {"x\\mymap.ogz"}, {"data\\base\\mymap.ogz"}},
        {"one-character mount folder means none", {{"mymap.ogz", ""}}, "/", nullptr,
            {"mymap.ogz"}, {"\\mymap.ogz", "data\\base\\mymap.ogz"}},
    };
    int n = 0;
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.label);
        filelist files = c.files;
        for(auto &f : files) f.second = "<" + f.first + ">";
        std::string zip = makezip("rule" + std::to_string(n++) + ".zip", files);
        ASSERT_TRUE(mount(zip, c.mountdir, c.strip));
        for(const std::string &name : c.present) EXPECT_NE(entry(name.c_str()), "<none>") << name;
        // The absent names are those another rule would have produced, so an entry mounted in two
        // places is noticed too.
        for(const std::string &name : c.absent) EXPECT_EQ(entry(name.c_str()), "<none>") << name;
        ASSERT_TRUE(removezip(zip.c_str()));
        mounted.clear();
    }
}

TEST_F(ZipTest, MountedEntryKeepsItsContent)
{
    std::string zip = makezip("pack.zip", {{"pack/data/textures/a.png", "pixels"}, {"pack/data/b.cfg", "config"}});
    ASSERT_TRUE(mount(zip));
    EXPECT_EQ(entry("data\\textures\\a.png"), "pixels");
    EXPECT_EQ(entry("data\\b.cfg"), "config");
    // The lookup does not convert slashes. Callers have to pass the name in the form enginepath
    // gives.
    EXPECT_EQ(entry("data/b.cfg"), "<none>") << "names are matched exactly as given";
}

TEST_F(ZipTest, LaterArchiveWins)
{
    std::string first = makezip("first.zip", {{"data/x.png", "first"}, {"data/only1.txt", "one"}});
    std::string second = makezip("second.zip", {{"data/x.png", "second"}});
    ASSERT_TRUE(mount(first));
    ASSERT_TRUE(mount(second));
    EXPECT_EQ(entry("data\\x.png"), "second");
    // The later archive covers single names and not the whole earlier archive, so a file found
    // only in the first is still served.
    EXPECT_EQ(entry("data\\only1.txt"), "one");
    ASSERT_TRUE(removezip(second.c_str()));
    // Takes the second archive off the list. It is the last one because mount appends.
    mounted.pop_back();
    EXPECT_EQ(entry("data\\x.png"), "first");
}

TEST_F(ZipTest, ArchiveNamesGetZipAppendedUnlessTheyHaveAnExtension)
{
    std::string maps = makezip("maps.zip", {{"data/m.txt", "maps"}});
    std::string v2 = makezip("v2.zip", {{"data/v.txt", "v2"}});
    // The extension .v2 is not .zip, but it is an extension, so nothing may be appended to this
    // name.
    std::filesystem::rename(v2, tmp.file("pack.v2"));
    std::string shortname = makezip("m.zip", {{"data/s.txt", "short"}});

    // A full path without extension gets .zip appended, one with an extension is taken as it is,
    // and a bare name is looked up in the home directory after .zip is added.
    const struct { std::string given, mountedas, entryname, content; bool home; } cases[] = {
        {tmp.file("maps"), maps, "data\\m.txt", "maps", false},
        {tmp.file("pack.v2"), tmp.file("pack.v2"), "data\\v.txt", "v2", false},
        {"m", "m.zip", "data\\s.txt", "short", true},    // found in the home directory
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.given);
        if(c.home) { ASSERT_NE(sethomedir(tmp.path.c_str()), nullptr); }
        std::string out = console([&] { EXPECT_TRUE(addzip(c.given.c_str())); });
        EXPECT_TRUE(contains(out, "added zip " + enginepath(c.mountedas)));
        // findzip wants the name under which the archive was mounted, in engine form.
        EXPECT_NE(findzip(enginepath(c.mountedas).c_str()), nullptr);
        EXPECT_EQ(entry(c.entryname.c_str()), c.content);
        // Removing goes by the name first given, so it must apply the same completion as adding.
        // addzip was called directly, so the list of mounted archives needs no change.
        EXPECT_TRUE(removezip(c.given.c_str()));
        EXPECT_EQ(findzip(enginepath(c.mountedas).c_str()), nullptr);
        homedir[0] = '\0';
    }
}

// ---------------------------------------------------------------------------
// Refusals

TEST_F(ZipTest, WriteModesGiveNoStream)
{
    std::string zip = makezip("modes.zip", {{"data/a.txt", "a"}});
    ASSERT_TRUE(mount(zip));
    // A w or an a anywhere in the mode is enough to refuse it, even after an r as in "r+w".
    for(const char *mode : {"wb", "w", "ab", "a", "r+w", "rwb"}) EXPECT_EQ(openzipfile("data\\a.txt", mode), nullptr) << mode;
    for(const char *mode : {"rb", "r"})
    {
        stream *s = openzipfile("data\\a.txt", mode);
        EXPECT_NE(s, nullptr) << mode;
        delete s;
    }
    EXPECT_EQ(openzipfile("data\\missing.txt", "rb"), nullptr);
}

TEST_F(ZipTest, RemoveIsRefusedWhileAStreamIsOpen)
{
    std::string zip = makezip("busy.zip", {{"data/a.txt", "a"}});
    ASSERT_TRUE(mount(zip));
    std::string name = enginepath(zip);
    stream *s = openzipfile("data\\a.txt", "rb");
    ASSERT_NE(s, nullptr);

    // An open stream still reads from the archive, so the removal is refused and leaves everything
    // in place.
    std::string out = console([&] { EXPECT_FALSE(removezip(zip.c_str())); });
    EXPECT_TRUE(contains(out, "zip " + name + " has open files"));
    // The refused removal took nothing away: a second stream can be opened, and the first one
    // still reads its data.
    EXPECT_EQ(entry("data\\a.txt"), "a");
    EXPECT_EQ(readall(s, 10), "a");
    delete s;

    out = console([&] { EXPECT_TRUE(removezip(zip.c_str())); });
    EXPECT_TRUE(contains(out, "removed zip " + name));
    // The second removal finds nothing and says so. It returns false like the refusal above, so
    // the message is what tells the two apart.
    out = console([&] { EXPECT_FALSE(removezip(zip.c_str())); });
    EXPECT_TRUE(contains(out, "zip " + name + " is not loaded"));
    mounted.clear();
}

TEST_F(ZipTest, AddingTwiceReportsAndSucceeds)
{
    std::string zip = makezip("twice.zip", {{"data/a.txt", "a"}});
    ASSERT_TRUE(mount(zip));
    // Calls addzip directly, because mount would put the archive on the list a second time.
    std::string out = console([&] { EXPECT_TRUE(addzip(zip.c_str())); });
    EXPECT_TRUE(contains(out, "already added zip " + enginepath(zip)));
    ASSERT_TRUE(removezip(zip.c_str()));
    // The second add reports success but makes no second record, so one removal is enough.
    EXPECT_EQ(findzip(enginepath(zip).c_str()), nullptr) << "mounted once, removed once";
    mounted.clear();
}

TEST_F(ZipTest, MissingArchiveIsReported)
{
    std::string zip = tmp.file("absent.zip");
    std::string out = console([&] { EXPECT_FALSE(addzip(zip.c_str())); });
    EXPECT_TRUE(contains(out, "could not open file " + enginepath(zip)));
}

TEST_F(ZipTest, DamagedArchivesAreRefused)
{
    const std::string text = textdata(5000, 10);
    // The patches change fields of the end record, found from e, and of the first directory
    // record, found from cd. In the case where the directory position wraps, 0xFFFFFFF0 + 0x20 is
    // 0x10 in 32 bits, so a check on the wrapped sum would accept it. A message is given where the
    // entry is refused by name. An archive left without a single usable entry is refused as a
    // whole.
    const struct { const char *label, *options; std::string content; const char *patch, *message; } cases[] = {
        {"not a zip", "-0", text, "d[:] = b'hello there ' * 100", nullptr},
        {"no end record", "-0", text, "d[e] = 0", nullptr},
        {"truncated", "-9", text, "del d[len(d) // 2:]", nullptr},
        {"split over disks", "-0", text, "u16(e + 4, 1)", nullptr},
        {"directory larger than the file", "-0", text, "u32(e + 12, 0xFFFFFF00)", nullptr},
        {"directory beyond the file", "-0", text, "u32(e + 16, len(d))", nullptr},
        {"directory position wraps", "-0", text, "u32(e + 16, 0xFFFFFFF0); u32(e + 12, 0x20)", nullptr},
        {"directory record signature", "-9", text, "d[cd] ^= 0xFF", nullptr},
        {"name runs past the directory", "-9", text, "u16(cd + 28, 0xFFFF)", nullptr},
        {"local header beyond the file", "-0", text, "u32(cd + 42, len(d))", "entry data\\a.txt lies outside the archive"},
        {"local header position wraps", "-0", text, "u32(cd + 42, 0xFFFFFFF0)", "entry data\\a.txt lies outside the archive"},
        {"deflated size beyond the file", "-9", text, "u32(cd + 20, 0x7FFFFFF0)", "entry data\\a.txt lies outside the archive"},
        {"stored size beyond the file", "-0", text, "u32(cd + 24, 0xFFFFFFF0)", "entry data\\a.txt lies outside the archive"},
        {"only an empty file", "-0", "", "", nullptr},
        {"unknown compression method", "-9", text, "u16(cd + 10, 12)", nullptr},
    };
    int n = 0;
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string zip = makezip("bad" + std::to_string(n++) + ".zip", {{"data/a.txt", c.content}}, c.options);
        patchzip(zip, c.patch);
        std::string out = console([&] { EXPECT_FALSE(mount(zip)); });
        // Each kind of damage ends in this same report, whatever was printed before it.
        EXPECT_TRUE(contains(out, "could not read directory in zip " + enginepath(zip)));
        if(c.message) { EXPECT_TRUE(contains(out, c.message)); }
        // A refused archive must leave neither itself nor any of its entries behind.
        EXPECT_EQ(findzip(enginepath(zip).c_str()), nullptr);
        EXPECT_EQ(entry("data\\a.txt"), "<none>");
    }
}

TEST_F(ZipTest, BadEntryIsSkippedAndTheRestMounted)
{
    std::string zip = makezip("mixed.zip", {{"data/bad.txt", "bad"}, {"data/good.txt", "good"}}, "-0");
    // cd points at the first record, which is data/bad.txt because makezip keeps the order of the
    // list. The good entry's record is not touched.
    patchzip(zip, "u32(cd + 42, len(d) + 100)");
    std::string out = console([&] { EXPECT_TRUE(mount(zip)); });
    EXPECT_TRUE(contains(out, "entry data\\bad.txt lies outside the archive"));
    EXPECT_EQ(entry("data\\bad.txt"), "<none>");
    EXPECT_EQ(entry("data\\good.txt"), "good");
}

TEST_F(ZipTest, DamagedLocalHeaderIsRefusedAtOpenAndOlderArchiveServes)
{
    // The archive holds one entry, so its local header starts at byte 0, and the length of its
    // name is stored at byte 26.
    const struct { const char *label, *patch, *message; } cases[] = {
        {"local signature", "d[0] ^= 0xFF", "bad local header for data\\a.txt"},
        {"local name runs past the file", "u16(26, 0xFFFF)", "entry data\\a.txt lies outside the archive"},
    };
    std::string older = makezip("older.zip", {{"data/a.txt", "older"}});
    // Mounted first, so the damaged archives mounted later cover it.
    ASSERT_TRUE(mount(older));
    int n = 0;
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string zip = makezip("local" + std::to_string(n++) + ".zip", {{"data/a.txt", "newer"}});
        patchzip(zip, c.patch);
        // Mounting reads the directory, which is intact, so it succeeds. The local header is not
        // checked until the entry is opened.
        ASSERT_TRUE(mount(zip));
        std::string got;
        std::string out = console([&] { got = entry("data\\a.txt"); });
        // The failed open goes on to the next archive that has the name, instead of giving up.
        EXPECT_EQ(got, "older");
        EXPECT_TRUE(contains(out, c.message));
        ASSERT_TRUE(removezip(zip.c_str()));
        mounted.pop_back();
    }
}

TEST_F(ZipTest, UnsafeEntryNamesAreRefused)
{
    std::string zip = pyzip("evil.zip", {"data/ok.txt", "../evil.txt", "/abs.txt", "C:/drive.txt", "data/../../up.txt", "x../y.txt"});

    std::string out = console([&] { ASSERT_TRUE(mount(zip)); });
    for(const char *name : {"..\\evil.txt", "\\abs.txt", "C:\\drive.txt", "..\\up.txt"})
    {
        EXPECT_TRUE(contains(out, std::string("refused entry ") + name));
        EXPECT_EQ(entry(name), "<none>") << name;
    }
    EXPECT_EQ(entry("data\\ok.txt"), "content of data/ok.txt");
    EXPECT_EQ(entry("x..\\y.txt"), "content of x../y.txt") << "a dotted name is no parent";
    ASSERT_TRUE(removezip(zip.c_str()));
    mounted.clear();

    // A caller's strip text can turn a harmless name into a parent.
    out = console([&] { ASSERT_TRUE(mount(zip, nullptr, "x")); });
    EXPECT_TRUE(contains(out, "refused entry x..\\y.txt"));
    EXPECT_EQ(entry("..\\y.txt"), "<none>");
}

TEST_F(ZipTest, EntriesWhoseMountedNameWouldBeCutAreRefused)
{
    // The name has 5 + 240 + 4 = 249 characters and fits on its own. With the 11 of mods/extra/ it
    // reaches 260, one more than an engine string holds.
    const std::string longname = "data/" + std::string(240, 'x') + ".txt";
    std::string zip = pyzip("long.zip", {"data/ok.txt", longname});

    std::string out = console([&] { ASSERT_TRUE(mount(zip, "mods/extra/")); });
    // The console line itself is cut, so only the start of the name shows.
    EXPECT_TRUE(contains(out, "mounted name too long for entry data\\xxxxxxxx"));
    EXPECT_EQ(entry("mods\\extra\\data\\ok.txt"), "content of data/ok.txt");
    // The name that silent cutting would have registered. Looking it up shows that the entry was
    // dropped and not mounted under a shortened name.
    std::string cut = enginepath("mods/extra/" + longname).substr(0, MAXSTRLEN - 1);
    EXPECT_EQ(entry(cut.c_str()), "<none>") << "a cut name serves nothing";
}

TEST_F(ZipTest, ArchiveOfOnlyUnsafeNamesIsRefused)
{
    std::string zip = pyzip("allevil.zip", {"../evil.txt"});
    // The one entry is refused, so nothing is left to mount and the result is the same as for an
    // unreadable directory.
    std::string out = console([&] { EXPECT_FALSE(mount(zip)); });
    EXPECT_TRUE(contains(out, "could not read directory in zip " + enginepath(zip)));
}

TEST_F(ZipTest, DamagedDeflatedDataStopsTheStream)
{
    const std::string big = textdata(200000, 11);
    // The second patch skips the 30 bytes of the fixed local header, the name and the extra field
    // to reach the compressed data, then overwrites 4900 bytes from offset 100. Where inflation
    // stops is then not predictable, so for that case the test asks only that the stream comes to
    // an end.
    const struct { const char *label, *patch; bool inflateerror; } cases[] = {
        // The directory claims half the compressed bytes: inflate runs dry.
        {"compressed data cut short", "u32(cd + 20, struct.unpack_from('<I', d, cd + 20)[0] // 2)", true},
        {"compressed data overwritten", "o = 30 + struct.unpack_from('<H', d, 26)[0] + struct.unpack_from('<H', d, 28)[0]\n"
                                        "d[o + 100:o + 5000] = b'\\xA5' * 4900", false},
    };
    int n = 0;
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string zip = makezip("broken" + std::to_string(n++) + ".zip", {{"data/big.txt", big}}, "-9");
        patchzip(zip, c.patch);
        // Both patches leave the sizes and positions inside the file, so the archive mounts and
        // the damage shows only while reading.
        ASSERT_TRUE(mount(zip));
        stream *s = openzipfile("data\\big.txt", "rb");
        ASSERT_NE(s, nullptr);
        dbgzip = 1;
        std::string got;
        std::string out = console([&] { got = readall(s, 8192); });
        dbgzip = 0;
        EXPECT_TRUE(s->end());
        if(c.inflateerror)
        {
            EXPECT_LT(got.size(), big.size());
            // Whatever came out before the error has to be the true beginning of the content.
            EXPECT_EQ(got, big.substr(0, got.size()));
            EXPECT_TRUE(contains(out, "inflate error: "));
            EXPECT_TRUE(contains(out, "data\\big.txt: zfile.total_out " + std::to_string(got.size()) + ", info->size 200000"));
            // After an inflate error the position is reported as -1 and even a seek to the start
            // is refused, so a reader has to open the entry again.
            EXPECT_EQ(s->tell(), -1);
            EXPECT_FALSE(s->seek(0, SEEK_SET)) << "a stopped stream stays stopped";
        }
        delete s;
        ASSERT_TRUE(removezip(zip.c_str()));
        mounted.pop_back();
    }
}

// An entry whose data inflate to more than its directory record claims gave
// all of it, past the size its readers trust (found by fuzz/zip_fuzz). It
// gives what the record claims and no more, however it is read.
TEST_F(ZipTest, AnEntryGivesNoMoreThanItsRecordClaims)
{
    const std::string big = textdata(50000, 5);
    std::string zip = makezip("claims.zip", {{"data/big.txt", big}}, "-9");
    // Changes the uncompressed size in the directory record to 1000, while the data still inflate
    // to 50000 bytes.
    patchzip(zip, "u32(cd + 24, 1000)");
    ASSERT_TRUE(mount(zip));
    // Single bytes reach the limit exactly, 700 makes the second read cross it at 1400, and 65536
    // asks for more than the whole entry holds.
    for(int chunk : { 1, 700, 65536 })
    {
        SCOPED_TRACE(chunk);
        stream *s = openzipfile("data\\big.txt", "rb");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->size(), 1000);
        EXPECT_EQ(readall(s, chunk), big.substr(0, 1000));
        // The limit counts from the start of the entry and not from the last seek: from 500 there
        // are 500 bytes left, not another 1000.
        EXPECT_TRUE(s->seek(500, SEEK_SET));
        EXPECT_EQ(readall(s, chunk), big.substr(500, 500));
        delete s;
    }
    int len = 0;
    // loadfile goes through the same stream, so the length it reports has to agree with the
    // claimed size as well.
    char *text = loadfile("data\\big.txt", &len);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, len), big.substr(0, 1000));
    delete[] text;
}

TEST_F(ZipTest, ClosingAStoredStreamReportsWithDebug)
{
    stream *s = mountandopen("dbg.zip", {{"data/a.txt", "0123456789"}}, "-0", "data\\a.txt");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readsome(s, 4), "0123");
    // Turned on after the read, so the captured output comes from closing. It names the 4 bytes
    // read out of the entry's 10.
    dbgzip = 1;
    std::string out = console([&] { delete s; });
    EXPECT_TRUE(contains(out, "data\\a.txt: reading 4, info->size 10"));
}
