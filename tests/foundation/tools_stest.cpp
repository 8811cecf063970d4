// The engine's own containers, strings and random generator.
#include "cube.h"
#include "packetbuf.h"
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <random>
#include <string>

// ---------------------------------------------------------------------------
// vector

TEST(Vector, GrowsFromEightByDoubling)
{
    // A new vector owns no buffer. The first add allocates 8 slots, adds two to eight fill them,
    // and the ninth moves the elements to a block of 16.
    vector<int> v;
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.getbuf(), nullptr);
    loopi(8) v.add(i + 1);
    EXPECT_EQ(v.capacity(), 8);
    v.add(9);
    EXPECT_EQ(v.capacity(), 16);

    // reserve on an empty vector takes the exact count asked for, 20, and does not round it to a
    // power of two. Doubling goes on from there, so the 21st element gives 40.
    vector<int> r;
    r.reserve(20);
    EXPECT_EQ(r.capacity(), 20);
    loopi(21) r.add(i);
    EXPECT_EQ(r.capacity(), 40);
}

TEST(Vector, NewSlotsReadAsZeroAfterGrowth)
{
    vector<int> v;
    // Nine adds leave slots 9 to 15 of 16 unused. The value -1 sets every bit of an element, so a
    // slot that was not zeroed after the growth would stand out.
    loopi(9) v.add(-1);
    ASSERT_EQ(v.capacity(), 16);
    for(int i = v.length(); i < v.capacity(); i++) EXPECT_EQ(v.getbuf()[i], 0) << "slot " << i;
}

TEST(Vector, EmptyingKeepsTheBuffer)
{
    vector<int> v;
    loopi(20) v.add(i);
    // Twenty adds have grown the buffer from 8 over 16 to 32 slots. setsize(0) drops the length
    // alone, so the next twenty adds fit and neither the address nor the capacity may change.
    int *buf = v.getbuf();
    int cap = v.capacity();
    v.setsize(0);
    EXPECT_TRUE(v.empty());
    loopi(20) v.add(i);
    EXPECT_EQ(v.getbuf(), buf);
    EXPECT_EQ(v.capacity(), cap);
}

// Appending one of the vector's own elements while it must grow: the element
// lives in the block that growing frees.
TEST(Vector, AddingOwnElementWhileGrowing)
{
    // Four ints make the element wider than one machine word, so a copy that is only partly right
    // shows up in the first or last field.
    struct rec { int a, b, c, d; };
    vector<rec> v;
    loopi(8) v.add(rec{i, i * 2, i * 3, i * 4});
    // The next add must be one that grows, or the test would pass without reaching the case it is
    // for.
    ASSERT_EQ(v.length(), v.capacity());
    v.add(v[3]);
    EXPECT_EQ(v.last().a, 3);
    EXPECT_EQ(v.last().d, 12);
    // Seven more adds bring the length from 9 to 16, which is full again, so dup() also has to
    // grow while it copies the vector's own last element. That element is a copy of v[0], so its c
    // is 0.
    loopi(7) v.add(v[0]);
    v.dup();
    EXPECT_EQ(v.length(), 17);
    EXPECT_EQ(v.last().c, 0);
}

// Gives the sign the sort expects: negative, zero or positive. The subtraction cannot overflow for
// the small digits sorted here, but would for values far apart.
static int intcmp(const int *a, const int *b) { return *a - *b; }

// Writes one character per element so that a whole vector compares, and prints on failure, as one
// string. It works for values 0 to 9 only, since each is added to '0'.
static std::string contents(const vector<int> &v)
{
    std::string s;
    loopi(v.length()) s += char('0' + v[i]);
    return s;
}

TEST(Vector, EditingOperations)
{
    struct editcase { const char *name; void (*edit)(vector<int> &); const char *expect; };
    // Each edit starts from 012345. removeunordered(1) fills the hole with the last element,
    // giving 05234, while replacewithlast(2) looks for the value 2 and gives 01534. The ranged
    // sort takes a start and a count: from 543210 it orders the three elements 4, 3, 2 and leaves
    // the rest, giving 523410.
    static const editcase cases[] =
    {
        { "insert in the middle", [](vector<int> &v) { v.insert(2, 9); }, "0192345" },
        { "insert a run", [](vector<int> &v) { int r[] = { 7, 8 }; v.insert(1, r, 2); }, "07812345" },
        { "insert own element", [](vector<int> &v) { v.insert(0, v[5]); }, "5012345" },
        { "remove one", [](vector<int> &v) { EXPECT_EQ(v.remove(1), 1); }, "02345" },
        { "remove a run", [](vector<int> &v) { v.remove(1, 3); }, "045" },
        { "remove unordered", [](vector<int> &v) { EXPECT_EQ(v.removeunordered(1), 1); }, "05234" },
        { "removeobj takes the first match only", [](vector<int> &v) { v.add(2); v.removeobj(2); }, "013452" },
        { "replacewithlast", [](vector<int> &v) { v.replacewithlast(2); }, "01534" },
        { "replacewithlast of a missing value", [](vector<int> &v) { v.replacewithlast(8); }, "012345" },
        { "pop", [](vector<int> &v) { EXPECT_EQ(v.pop(), 5); }, "01234" },
        { "shrink", [](vector<int> &v) { v.shrink(2); }, "01" },
        { "reverse", [](vector<int> &v) { v.reverse(); }, "543210" },
        { "put a run", [](vector<int> &v) { int r[] = { 6, 7 }; v.put(r, 2); }, "01234567" },
        { "sort", [](vector<int> &v) { v.reverse(); v.sort(intcmp); }, "012345" },
        { "sort a range", [](vector<int> &v) { v.reverse(); v.sort(intcmp, 1, 3); }, "523410" },
    };
    for(const editcase &c : cases)
    {
        // A fresh vector for each case keeps one edit from affecting the next. The expectations
        // inside some lambdas check the returned value, the comparison below checks what is left.
        vector<int> v;
        loopi(6) v.add(i);
        c.edit(v);
        EXPECT_EQ(contents(v), c.expect) << c.name;
    }
}

TEST(Vector, FindAndRange)
{
    vector<int> v;
    loopi(4) v.add(i * 10);
    // find gives the index of the value, not the value itself, and -1 when there is none.
    EXPECT_EQ(v.find(20), 2);
    EXPECT_EQ(v.find(25), -1);
    EXPECT_TRUE(v.inrange(3));
    EXPECT_FALSE(v.inrange(4));
    EXPECT_FALSE(v.inrange(-1));
    EXPECT_TRUE(v.inbuf(&v[3]));
    // The address one past the last element lies inside the allocated 8 slots, yet does not count:
    // inbuf goes by the length, not the capacity.
    EXPECT_FALSE(v.inbuf(&v[0] + 4));
}

TEST(Vector, SortingAnEmptyVectorDoesNothing)
{
    vector<int> v;
    // An empty vector has a null buffer, so the sort must cope with having no elements to point
    // at.
    v.sort(intcmp);
    EXPECT_TRUE(v.empty());
}

TEST(Vector, CopyMoveAndReserve)
{
    vector<int> a;
    loopi(10) a.add(i);
    // The copy has a buffer of its own: writing 99 into b leaves a[0] at 0.
    vector<int> b(a);
    b[0] = 99;
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b.length(), 10);

    vector<int> c;
    // move hands the buffer over instead of copying it, so the source ends up empty with a null
    // buffer and c sees the 99 written through b.
    c.move(b);
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.getbuf(), nullptr);
    EXPECT_EQ(c[0], 99);

    // reserve returns a window on the free slots behind the last element and leaves the length
    // alone. addbuf then counts what was written, not what was reserved: two of three slots were
    // used, so 10 becomes 12.
    databuf<int> room = c.reserve(3);
    EXPECT_EQ(room.maxlen, 3);
    room.put(7);
    room.put(8);
    c.addbuf(room);
    EXPECT_EQ(c.length(), 12);
    EXPECT_EQ(c.last(), 8);
}

TEST(Vector, DeleteContentsFreesThePointees)
{
    // deletecontents is for pointers from plain new, deletearrays for those from new[], which is
    // how newstring allocates. Mixing the two is undefined behaviour.
    vector<int *> v;
    loopi(5) v.add(new int(i));
    v.deletecontents();
    EXPECT_TRUE(v.empty());

    vector<char *> s;
    s.add(newstring("one"));
    s.add(newstring("two"));
    s.deletearrays();
    EXPECT_TRUE(s.empty());
}

// A length past int range cannot be allocated: it ends the program like
// running out of memory, instead of wrapping to a small buffer.
TEST(VectorDeathTest, OverflowingLengthAborts)
{
    // One element is already there, so INT_MAX more would need 2147483648 slots, one past the
    // largest int. The block runs in a child process because it is expected to die.
    EXPECT_DEATH({
        vector<char> v;
        v.add('x');
        v.reserve(INT_MAX);
    }, "");
}

// ---------------------------------------------------------------------------
// hashset and hashtable

TEST(Hashtable, StringHash)
{
    // The hash starts at 5381 and for each character multiplies by 33 and xors the character in:
    // 'a' gives 177604, 'b' gives 5860902 and 'c' gives 193409669.
    EXPECT_EQ(hthash("abc"), 193409669u);
    // A table of 1024 buckets picks the bucket with this mask, so the size has to be a power of
    // two.
    EXPECT_EQ(hthash("abc") & 1023, 645u);
    EXPECT_EQ(hthash(""), 5381u);
    // a byte above 127 is taken as a negative character: 5381 * 33 ^ -1
    EXPECT_EQ(hthash("\xff"), 177573u ^ 0xFFFFFFFFu);
    // An int hashes to its own bits, which lets the tests below choose keys that share a bucket.
    EXPECT_EQ(hthash(-3), uint(-3));
}

static int countchunks(const hashtable<int, int> &t)
{
    // Walks the table's list of allocated blocks, so the tests can see when an insertion took new
    // memory.
    int n = 0;
    for(auto *c = t.chunks; c; c = c->next) n++;
    return n;
}

TEST(Hashtable, NodesComeInBlocksOf64)
{
    hashtable<int, int> t(1024);
    loopi(64) t[i] = i;
    EXPECT_EQ(countchunks(t), 1);
    t[64] = 64;
    EXPECT_EQ(countchunks(t), 2);
    EXPECT_EQ(t.numelems, 65);

    // a removed entry's node is reused before a new block is taken
    hashtable<int, int> u(16);
    loopi(64) u[i] = i;
    EXPECT_TRUE(u.remove(10));
    // The 64 entries have used up the first block. Key 100 fits without a second one only because
    // it takes the node that key 10 gave back.
    u[100] = 1;
    EXPECT_EQ(countchunks(u), 1);
}

TEST(Hashtable, StringKeysAreTheCallersPointers)
{
    hashtable<const char *, int> t(1024);
    // The table stores the pointer and not the text, so this array must outlive its entry. A
    // lookup compares the text, which is why the separate array below finds the same entry.
    string key = "alpha";
    t.access(key, 1);
    char other[] = "alpha";
    ASSERT_NE(t.access(other), nullptr);
    EXPECT_EQ(*t.access(other), 1);
    EXPECT_EQ(t.access("beta"), nullptr);
    EXPECT_EQ(t.access(key, 2), 1); // existing value kept
    enumeratekt(t, const char *, k, int, v, { EXPECT_EQ(k, (const char *)key); EXPECT_EQ(v, 1); });
}

TEST(Hashtable, IndexingInsertsADefault)
{
    hashtable<int, int> t(8);
    // Reading through the index operator already inserts an entry with value 0. The assignment
    // after it reuses that entry, hence one element. access with a key alone inserts nothing.
    EXPECT_EQ(t[5], 0);
    t[5] = 3;
    EXPECT_EQ(*t.access(5), 3);
    EXPECT_EQ(t.numelems, 1);
    EXPECT_EQ(t.access(13), nullptr); // same bucket, other key
}

TEST(Hashtable, RemoveUnlinksOnlyThatEntry)
{
    hashtable<int, int> t(4);
    int keys[] = { 1, 5, 9, 2 }; // 1, 5 and 9 share bucket 1
    for(int k : keys) t[k] = k * 10;
    struct removecase { int key; bool found; };
    // Bucket 1 holds the chain 9, 5, 1, newest first. The removals take the middle, then the head,
    // then the last entry, with a repeated key and a key from an empty bucket in between. Key 2 in
    // another bucket must survive.
    static const removecase cases[] = { { 5, true }, { 5, false }, { 9, true }, { 3, false }, { 1, true } };
    for(const removecase &c : cases) EXPECT_EQ(t.remove(c.key), c.found) << "key " << c.key;
    EXPECT_EQ(t.numelems, 1);
    EXPECT_EQ(*t.access(2), 20);
    EXPECT_EQ(t.access(1), nullptr);
}

TEST(Hashtable, EnumerationOrderAndRemovingTheVisitedEntry)
{
    hashtable<int, int> t(4);
    int keys[] = { 1, 5, 2, 6, 3 };
    for(int k : keys) t[k] = k;
    std::string order;
    enumerate(t, int, v, order += char('0' + v));
    EXPECT_EQ(order, "51623"); // bucket by bucket, newest first

    int i = 42; // the body sees the caller's i, not a loop counter
    // The body removes the entry it is visiting, and the walk must still reach the next one. The
    // odd keys 5, 1 and 3 go, so 6 and 2 are left.
    enumeratekt(t, const int, k, int, v, { EXPECT_EQ(i, 42); EXPECT_EQ(v, k); if(k & 1) t.remove(k); });
    EXPECT_EQ(t.numelems, 2);
    EXPECT_NE(t.access(2), nullptr);
    EXPECT_NE(t.access(6), nullptr);
}

TEST(Hashtable, ClearFreesTheBlocksAndStaysUsable)
{
    hashtable<int, int> t(64);
    // A hundred entries need two blocks of 64, so clear has more than one to free. The insertion
    // afterwards has to allocate again.
    loopi(100) t[i] = i;
    t.clear();
    EXPECT_EQ(t.numelems, 0);
    EXPECT_EQ(t.chunks, nullptr);
    EXPECT_EQ(t.access(3), nullptr);
    t[3] = 4;
    EXPECT_EQ(*t.access(3), 4);
}

TEST(Hashset, HoldsKeysThemselves)
{
    hashset<int> s(16);
    // In a set the element is its own key, and indexing alone inserts it. Keys 4, 20 and 36 all
    // fall into bucket 4 of 16, so the lookups depend on comparing keys.
    s[4];
    s.access(20, 20);
    EXPECT_NE(s.access(4), nullptr);
    EXPECT_EQ(*s.access(20), 20);
    EXPECT_EQ(s.access(36), nullptr);
    EXPECT_TRUE(s.remove(4));
    EXPECT_EQ(s.numelems, 1);
}

// ---------------------------------------------------------------------------
// databuf and packetbuf

TEST(Databuf, ReadsPastTheEndYieldZeroAndFlag)
{
    uchar mem[3] = { 7, 8, 9 };
    ucharbuf b(mem, 3);
    EXPECT_EQ(b.get(), 7);
    uchar out[5] = { 1, 1, 1, 1, 1 };
    // Two bytes are left, so two are copied and the overread flag is set. The rest of the output
    // keeps its old value 1 and is not zeroed, so callers must use the returned count.
    EXPECT_EQ(b.get(out, 5), 2);
    EXPECT_TRUE(b.overread());
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(b.get(), 0);
    EXPECT_EQ(b.remaining(), 0);

    ucharbuf c(mem, 3);
    EXPECT_EQ(c.get(), 7);
    EXPECT_FALSE(c.overread());
    // Moves the position to the end as well as setting the flag, so later reads find nothing.
    c.forceoverread();
    EXPECT_TRUE(c.overread());
    EXPECT_EQ(c.length(), 3);
}

TEST(Databuf, WritesThatDoNotFitAreCut)
{
    // The buffer covers four of the six bytes. The others act as guards that show a write past the
    // limit.
    uchar mem[6] = { 0 };
    ucharbuf b(mem, 4);
    uchar in[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    b.put(in, 10);
    EXPECT_TRUE(b.overwrote());
    EXPECT_EQ(b.length(), 4);
    EXPECT_EQ(mem[3], 4);
    EXPECT_EQ(mem[4], 0);
    b.put(11);
    EXPECT_EQ(mem[4], 0);

    ucharbuf p(mem, 4);
    // Padding follows the same rule as writing: 3 of 4 bytes fit, the next 3 do not, and the
    // position stops at 4.
    p.pad(3);
    EXPECT_FALSE(p.overwrote());
    p.pad(3);
    EXPECT_TRUE(p.overwrote());
    EXPECT_EQ(p.length(), 4);
}

TEST(Databuf, SubbufTakesWhatRemains)
{
    uchar mem[8];
    loopi(8) mem[i] = uchar(i);
    ucharbuf b(mem, 8);
    b.get();
    struct subcase { int ask, gets, first; };
    // One byte has been read, so 7 remain, starting with the value 1. Asking for 3 takes 1 to 3, a
    // negative size takes nothing, asking for 10 gets the remaining 4 to 7, and the last request
    // gets an empty buffer.
    static const subcase cases[] = { { 3, 3, 1 }, { -2, 0, 0 }, { 10, 4, 4 }, { 1, 0, 0 } };
    for(const subcase &c : cases)
    {
        ucharbuf s = b.subbuf(c.ask);
        EXPECT_EQ(s.maxlen, c.gets) << "ask " << c.ask;
        if(c.gets) { EXPECT_EQ(s.get(), c.first); }
    }
    EXPECT_EQ(b.remaining(), 0);
}

TEST(Packetbuf, GrowsOwnsAndTrims)
{
    packetbuf p(4, 0);
    EXPECT_EQ(p.maxlen, 4);
    // The initial size 4 is also the growth step: the fifth byte makes it 8 and the ninth makes it
    // 12.
    loopi(10) p.put(uchar(i));
    EXPECT_FALSE(p.overwrote());
    EXPECT_EQ(p.maxlen, 12); // max(len + 1, maxlen + growth), twice
    uchar run[20] = { 0 };
    // Here 10 + 20 = 30 is more than 12 + 4 = 16, so the needed length wins over the growth step.
    p.put(run, 20);
    EXPECT_EQ(p.maxlen, 30);
    p.reliable();
    ENetPacket *packet = p.finalize();
    EXPECT_EQ(packet->dataLength, 30u);
    EXPECT_TRUE(packet->flags & ENET_PACKET_FLAG_RELIABLE);
    EXPECT_EQ(packet->data[9], 9);
    // nothing references the packet: the buffer destroys it (the leak
    // checker sees otherwise)
}

TEST(Packetbuf, ReceivedPacketNeverGrowsNorIsFreed)
{
    uchar data[3] = { 1, 2, 3 };
    ENetPacket *packet = enet_packet_create(data, 3, 0);
    {
        packetbuf p(packet);
        EXPECT_EQ(p.get(), 1);
        // One byte was read, so two of the three fit. The write is cut and flagged, because a
        // buffer made around an existing packet may not grow it.
        p.put(data, 3);
        EXPECT_TRUE(p.overwrote());
        EXPECT_EQ(p.maxlen, 3);
    }
    EXPECT_EQ(packet->dataLength, 3u);
    // The buffer has gone out of scope without freeing the packet. Whoever created it still owns
    // it.
    enet_packet_destroy(packet);
}

TEST(Packetbuf, ReferencedPacketSurvivesTheBuffer)
{
    ENetPacket *packet;
    {
        packetbuf p(16, 0);
        p.put(5);
        // finalize trims the packet to the bytes written, 1 out of 16. The raised reference count
        // then makes the buffer leave it alone, so the test has to drop the count and destroy it
        // by hand.
        packet = p.finalize();
        packet->referenceCount++; // as a queued send holds it
    }
    EXPECT_EQ(packet->dataLength, 1u);
    packet->referenceCount--;
    enet_packet_destroy(packet);
}

// ---------------------------------------------------------------------------
// Strings

TEST(Strings, FormatCutsAt259)
{
    std::string longtext(300, 'x');
    string s;
    formatstring(s)("%s", longtext.c_str());
    EXPECT_EQ(strlen(s), 259u);
    defformatstring(d)("%d-%s", 12, "ab");
    EXPECT_STREQ(d, "12-ab");

    // The limit comes from the size of the array itself: 8 bytes hold 7 characters and the
    // terminator. A plain pointer carries no such size.
    char small[8];
    formatstring(small)("%s", "abcdefghij");
    EXPECT_STREQ(small, "abcdefg");
}

TEST(Strings, CopyAndConcatStayTerminated)
{
    struct copycase { const char *src; size_t len; const char *expect; };
    // The length counts the terminator: 5 leaves room for the four characters of "hell", and 1 for
    // the terminator alone. A null source gives an empty string.
    static const copycase cases[] =
    {
        { "hello", 260, "hello" },
        { "hello", 6, "hello" },
        { "hello", 5, "hell" },
        { "hello", 1, "" },
        { nullptr, 10, "" },
    };
    for(const copycase &c : cases)
    {
        string d;
        memset(d, 'z', sizeof(d));
        copystring(d, c.src, c.len);
        EXPECT_STREQ(d, c.expect) << "len " << c.len;
    }

    // the source need not be terminated within the copied length
    char unterminated[4] = { 'a', 'b', 'c', 'd' };
    char d[4];
    copystring(d, unterminated, 4);
    EXPECT_STREQ(d, "abc");
    // Unlike copystring, newstring takes the number of characters without the terminator, so 4
    // keeps all of "abcd".
    char *n = newstring(unterminated, 4);
    EXPECT_STREQ(n, "abcd");
    delete[] n;

    char buf[8] = "abc";
    // The limit is the size of the whole destination, not of the room left: 3 characters present,
    // 4 appended and the terminator make 8.
    concatstring(buf, "defghij", sizeof(buf));
    EXPECT_STREQ(buf, "abcdefg");
    string full;
    copystring(full, std::string(300, 'y').c_str());
    concatstring(full, "more");
    EXPECT_EQ(strlen(full), 259u);
}

TEST(Strings, NewstringCopies)
{
    char *s = newstring("text");
    EXPECT_STREQ(s, "text");
    delete[] s;
    // A null text still gives an allocated empty string, so the caller can delete[] the result in
    // either case.
    char *e = newstring((const char *)nullptr);
    EXPECT_STREQ(e, "");
    delete[] e;
}

// ---------------------------------------------------------------------------
// unionfind, queue, ringbuf

TEST(Unionfind, GrowsAndJoinsSets)
{
    unionfind u;
    // Uniting grows the table to the highest index plus one, here 8. find on an index beyond the
    // table answers with the index itself, as for an element nobody has joined.
    u.unite(3, 7);
    EXPECT_EQ(u.ufvals.length(), 8);
    EXPECT_EQ(u.find(7), 3); // equal ranks: the second root goes under the first
    EXPECT_EQ(u.ufvals[3].rank, 1);
    EXPECT_EQ(u.find(100), 100);
    EXPECT_EQ(u.find(5), 5);

    u.unite(9, 3); // lower rank under higher
    EXPECT_EQ(u.find(9), 3);
    u.unite(1, 2);
    // The roots are 1 and 3, both of rank 1, so 3 goes under 1. The set is now 1, 2, 3, 7 and 9,
    // and 7 reaches its root through 3.
    u.unite(2, 9);
    loopi(10)
    {
        bool joined = i == 1 || i == 2 || i == 3 || i == 7 || i == 9;
        EXPECT_EQ(u.find(i) == u.find(7), joined) << i;
    }
    u.compressfind(2);
    EXPECT_EQ(u.ufvals[2].next, u.find(7));
}

TEST(Ringbuf, KeepsTheLatestEntries)
{
    ringbuf<int, 4> r;
    loopi(6) r.add(i);
    EXPECT_EQ(r.length(), 4);
    // Six adds into four slots overwrite 0 and 1. Index 0 is the oldest entry still kept, which is
    // 2.
    loopi(4) EXPECT_EQ(r[i], i + 2);
    r.clear();
    EXPECT_TRUE(r.empty());
    r.add(9);
    EXPECT_EQ(r[0], 9);
}

TEST(Queue, FirstInFirstOut)
{
    queue<int, 3> q;
    // add returns the slot to fill. removing looks at the oldest entry without taking it, and
    // added looks at the newest.
    q.add() = 1;
    q.add() = 2;
    EXPECT_EQ(q.added(), 2);
    EXPECT_EQ(q.removing(), 1);
    EXPECT_EQ(q.remove(), 1);
    q.add() = 3;
    // Four adds into three slots wrap around the end of the storage, yet index 0 stays the oldest
    // entry. added(2) counts back from the newest: 4, 3, 2.
    q.add() = 4;
    EXPECT_TRUE(q.full());
    EXPECT_EQ(q[0], 2);
    EXPECT_EQ(q[2], 4);
    EXPECT_EQ(q.added(2), 2);
    EXPECT_EQ(q.remove(), 2);
    EXPECT_EQ(q.remove(), 3);
    EXPECT_EQ(q.remove(), 4);
    EXPECT_TRUE(q.empty());
}

// ---------------------------------------------------------------------------
// Mersenne Twister

TEST(Random, MatchesMT19937)
{
    seedMT(5489);
    EXPECT_EQ(randomMT(), 3499211612u);
    std::mt19937 ref(5489);
    // The first output was already taken from randomMT above, so the reference must skip one to
    // stay in step.
    ref();
    // The generator renews its 624 words of state at a time, so 2000 outputs cross that step
    // several times.
    for(int i = 1; i < 2000; i++) ASSERT_EQ(randomMT(), ref()) << "output " << i;
}

// Run in a fresh process so that no other test has seeded the generator.
TEST(RandomDeathTest, FirstUseSeedsFromTheClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The clock may tick between the two readings, so each second from before to after is tried as
    // a seed. The child reports a match through its exit code.
    EXPECT_EXIT({
        uint before = uint(time(nullptr));
        uint r = randomMT();
        uint after = uint(time(nullptr));
        bool match = false;
        for(uint t = before; t <= after; t++) if(std::mt19937(t + 5489U)() == r) match = true;
        exit(match ? 0 : 1);
    }, ::testing::ExitedWithCode(0), "");
}
