// The engine's own small containers and string helpers. Everything here is a
// plain value type: no exceptions, no standard-library containers, and
// running out of memory ends the program at once.
#ifndef KORVEX_TOOLS_H
#define KORVEX_TOOLS_H

#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <new>
#include <type_traits>

typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;

#ifdef swap
#undef swap
#endif
template<class T> static inline void swap(T &a, T &b) { T t = a; a = b; b = t; }
#ifdef max
#undef max
#endif
#ifdef min
#undef min
#endif
template<class T> static inline T max(T a, T b) { return a > b ? a : b; }
template<class T> static inline T min(T a, T b) { return a < b ? a : b; }
template<class T, class U> static inline T clamp(T a, U b, U c) { return max(T(b), min(a, T(c))); }

#define rnd(x) ((int)(randomMT() & 0xFFFFFF) % (x))
#define rndscale(x) (float((randomMT() & 0xFFFFFF) * double(x) / double(0xFFFFFF)))
#define detrnd(s, x) ((int)(((((uint)(s)) * 1103515245 + 12345) >> 16) % (x)))

#define loop(v, m) for(int v = 0; v < int(m); ++v)
#define loopi(m) loop(i, m)
#define loopj(m) loop(j, m)
#define loopk(m) loop(k, m)
#define loopl(m) loop(l, m)
#define looprev(v, m) for(int v = int(m); --v >= 0;)
#define loopv(v) for(int i = 0; i < (v).length(); i++)
#define loopvj(v) for(int j = 0; j < (v).length(); j++)
#define loopvk(v) for(int k = 0; k < (v).length(); k++)
#define loopvrev(v) for(int i = (v).length() - 1; i >= 0; i--)

#define DELETEP(p) do { if(p) { delete p; p = nullptr; } } while(0)
#define DELETEA(p) do { if(p) { delete[] p; p = nullptr; } } while(0)

#define sizeofarray(a) (sizeof(a) / sizeof((a)[0]))

// Array allocation for the containers: running out of memory ends the
// program at once, without a message.
template<class T> static inline T *newarray(size_t n)
{
    T *p = new (std::nothrow) T[n];
    if(!p) abort();
    return p;
}

// ---------------------------------------------------------------------------
// Fixed-size text buffers

#define MAXSTRLEN 260
typedef char string[MAXSTRLEN];

static inline char *copystring(char *d, const char *s, size_t len = MAXSTRLEN)
{
    if(!len) return d;
    // strnlen: the source need not be terminated within len
    size_t slen = s ? strnlen(s, len - 1) : 0;
    if(slen) memmove(d, s, slen);
    d[slen] = '\0';
    return d;
}
template<size_t N> static inline char *copystring(char (&d)[N], const char *s) { return copystring(d, s, N); }

static inline char *concatstring(char *d, const char *s, size_t len = MAXSTRLEN)
{
    size_t used = strnlen(d, len);
    if(used >= len) { d[len - 1] = '\0'; return d; }
    copystring(d + used, s, len - used);
    return d;
}
template<size_t N> static inline char *concatstring(char (&d)[N], const char *s) { return concatstring(d, s, N); }

static inline void vformatstring(char *d, const char *fmt, va_list v, size_t len = MAXSTRLEN)
{
    vsnprintf(d, len, fmt, v);
    d[len - 1] = '\0';
}

struct stringformatter
{
    char *buf;
    size_t len;
    stringformatter(char *buf, size_t len = MAXSTRLEN) : buf(buf), len(len) {}
    void operator()(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list v;
        va_start(v, fmt);
        vformatstring(buf, fmt, v, len);
        va_end(v);
    }
};
// Arrays are formatted within their own size, plain pointers within 260 bytes.
#define formatstring(d) stringformatter((char *)(d), \
    std::is_array<typename std::remove_reference<decltype(d)>::type>::value ? sizeof(d) : MAXSTRLEN)
#define defformatstring(d) string d; formatstring(d)
#define defvformatstring(d, last, fmt) string d; { va_list ap; va_start(ap, last); vformatstring(d, fmt, ap); va_end(ap); }

// A heap copy of a text, freed by the caller with delete[].
static inline char *newstring(size_t l)
{
    char *s = newarray<char>(l + 1);
    s[0] = '\0';
    return s;
}
static inline char *newstring(const char *s, size_t l) { return copystring(newstring(l), s, l + 1); }
static inline char *newstring(const char *s) { return newstring(s ? s : "", s ? strlen(s) : 0); }

// ---------------------------------------------------------------------------
// Bounded cursor over memory the caller owns

template<class T>
struct databuf
{
    enum { OVERREAD = 1 << 0, OVERWROTE = 1 << 1 };

    T *buf;
    int len, maxlen;
    uchar flags;

    databuf() : buf(nullptr), len(0), maxlen(0), flags(0) {}
    template<class U> databuf(T *buf, U maxlen) : buf(buf), len(0), maxlen((int)maxlen), flags(0) {}

    const T &get()
    {
        static T overreadval = 0;
        if(len < maxlen) return buf[len++];
        flags |= OVERREAD;
        overreadval = 0;
        return overreadval;
    }

    databuf subbuf(int sz)
    {
        sz = clamp(sz, 0, maxlen - len);
        len += sz;
        return databuf(&buf[len - sz], sz);
    }

    // The part of a transfer of n elements that fits; a shortfall raises flag.
    int clip(int n, uchar flag)
    {
        if(maxlen - len < n) { n = maxlen - len; flags |= flag; }
        return max(n, 0);
    }

    // Skips numvals elements to be written in place; only the room left is
    // skipped, and a shortfall counts as an overwrite.
    T *pad(int numvals)
    {
        T *vals = &buf[len];
        len += clip(numvals, OVERWROTE);
        return vals;
    }

    void put(const T &val)
    {
        if(len < maxlen) buf[len++] = val;
        else flags |= OVERWROTE;
    }

    void put(const T *vals, int numvals)
    {
        numvals = clip(numvals, OVERWROTE);
        if(numvals) memcpy(&buf[len], (const void *)vals, numvals * sizeof(T));
        len += numvals;
    }

    int get(T *vals, int numvals)
    {
        numvals = clip(numvals, OVERREAD);
        if(numvals) memcpy(vals, (const void *)&buf[len], numvals * sizeof(T));
        len += numvals;
        return numvals;
    }

    T *getbuf() const { return buf; }
    bool empty() const { return len == 0; }
    int length() const { return len; }
    int remaining() const { return maxlen - len; }
    bool overread() const { return (flags & OVERREAD) != 0; }
    bool overwrote() const { return (flags & OVERWROTE) != 0; }

    void forceoverread()
    {
        len = maxlen;
        flags |= OVERREAD;
    }
};

typedef databuf<char> charbuf;
typedef databuf<uchar> ucharbuf;

// ---------------------------------------------------------------------------
// Growable array. Elements are relocated bytewise when the storage grows, so
// it holds plain records, numbers, pointers and records owning heap blocks
// through plain pointers.

template<class T>
struct vector
{
    static const int MINSIZE = 8;

    T *buf;
    int alen, ulen;

    vector() : buf(nullptr), alen(0), ulen(0) {}
    vector(const vector &v) : buf(nullptr), alen(0), ulen(0) { *this = v; }
    ~vector() { shrink(0); if(buf) delete[] (uchar *)buf; }

    vector &operator=(const vector &v)
    {
        if(&v == this) return *this;
        shrink(0);
        if(v.length() > alen) growbuf(v.length());
        loopi(v.length()) add(v[i]);
        return *this;
    }

    // Takes over the other vector's storage and leaves it empty.
    void move(vector &v)
    {
        if(&v == this) return;
        shrink(0);
        if(buf) delete[] (uchar *)buf;
        buf = v.buf; alen = v.alen; ulen = v.ulen;
        v.buf = nullptr; v.alen = v.ulen = 0;
    }

    T &add(const T &x)
    {
        if(ulen == alen)
        {
            // x may live in the storage that growing frees
            if(inbuf(&x)) { T e = x; return add(e); }
            growbuf(ulen + 1);
        }
        new (&buf[ulen]) T(x);
        return buf[ulen++];
    }

    T &add()
    {
        if(ulen == alen) growbuf(ulen + 1);
        new (&buf[ulen]) T();
        return buf[ulen++];
    }

    T &dup() { return add(buf[ulen - 1]); }

    bool inrange(size_t i) const { return i < size_t(ulen); }
    bool inrange(int i) const { return i >= 0 && i < ulen; }

    T &pop() { return buf[--ulen]; }
    T &last() { return buf[ulen - 1]; }
    void drop() { ulen--; buf[ulen].~T(); }
    bool empty() const { return ulen == 0; }

    int capacity() const { return alen; }
    int length() const { return ulen; }
    T &operator[](int i) { return buf[i]; }
    const T &operator[](int i) const { return buf[i]; }

    void shrink(int i)
    {
        if(std::is_trivially_destructible<T>::value) { if(i < ulen) ulen = max(i, 0); }
        else while(ulen > i) drop();
    }
    void setsize(int i) { ulen = i; }

    void deletecontents() { while(!empty()) delete pop(); }
    void deletearrays() { while(!empty()) delete[] pop(); }

    T *getbuf() { return buf; }
    const T *getbuf() const { return buf; }
    bool inbuf(const T *e) const { return buf && e >= buf && e < &buf[ulen]; }

    // fun compares two element pointers, like a qsort comparison.
    template<class F>
    void sort(F fun, int i = 0, int n = -1)
    {
        if(n < 0) n = ulen - i;
        if(n <= 0) return;
        qsort(&buf[i], n, sizeof(T), (int (*)(const void *, const void *))fun);
    }

    // Capacity 8 at first, then doubling until sz fits; new storage is
    // zero-filled. A length beyond int range (passed as a negative sz) cannot
    // be held: like running out of memory, it ends the program.
    void growbuf(int sz)
    {
        if(sz < 0) abort();
        int olen = alen;
        if(!alen) alen = max(int(MINSIZE), sz);
        else while(alen < sz) alen = alen > INT_MAX / 2 ? sz : alen * 2;
        if(alen <= olen) return;
        size_t bytes = size_t(alen) * sizeof(T), kept = size_t(olen) * sizeof(T);
        uchar *newbuf = newarray<uchar>(bytes);
        // The old elements cover the front; only the new room needs clearing.
        memset(newbuf + kept, 0, bytes - kept);
        if(olen > 0)
        {
            memcpy(newbuf, (void *)buf, kept);
            delete[] (uchar *)buf;
        }
        buf = (T *)newbuf;
    }

    // Room for sz more elements, to be written through the cursor and then
    // taken in with addbuf or advance.
    databuf<T> reserve(int sz)
    {
        if(alen - ulen < sz) growbuf(sz > INT_MAX - ulen ? -1 : ulen + sz);
        return databuf<T>(&buf[ulen], sz);
    }

    void advance(int sz) { ulen += sz; }
    void addbuf(const databuf<T> &p) { advance(p.length()); }

    T *pad(int n)
    {
        T *b = reserve(n).buf;
        advance(n);
        return b;
    }

    void put(const T &v) { add(v); }

    void put(const T *v, int n)
    {
        if(n <= 0) return;
        databuf<T> b = reserve(n);
        b.put(v, n);
        addbuf(b);
    }

    void remove(int i, int n)
    {
        for(int p = i + n; p < ulen; p++) buf[p - n] = buf[p];
        ulen -= n;
    }

    T remove(int i)
    {
        T e = buf[i];
        for(int p = i + 1; p < ulen; p++) buf[p - 1] = buf[p];
        ulen--;
        return e;
    }

    T removeunordered(int i)
    {
        T e = buf[i];
        ulen--;
        if(ulen > 0) buf[i] = buf[ulen];
        return e;
    }

    template<class U>
    int find(const U &o) const
    {
        loopi(ulen) if(buf[i] == o) return i;
        return -1;
    }

    // Removes the first element equal to o.
    void removeobj(const T &o)
    {
        loopi(ulen) if(buf[i] == o) { remove(i); return; }
    }

    void replacewithlast(const T &o)
    {
        int i = find(o);
        if(i < 0) return;
        buf[i] = buf[ulen - 1];
        ulen--;
    }

    T &insert(int i, const T &x)
    {
        T e = x; // x may live in our own storage, which add() can move
        add(T());
        for(int p = ulen - 1; p > i; p--) buf[p] = buf[p - 1];
        buf[i] = e;
        return buf[i];
    }

    T *insert(int i, const T *e, int n)
    {
        if(alen - ulen < n) growbuf(n > INT_MAX - ulen ? -1 : ulen + n);
        loopj(n) add(T());
        for(int p = ulen - 1; p >= i + n; p--) buf[p] = buf[p - n];
        loopj(n) buf[i + j] = e[j];
        return &buf[i];
    }

    void reverse()
    {
        loopi(ulen / 2) swap(buf[i], buf[ulen - 1 - i]);
    }
};

// ---------------------------------------------------------------------------
// Chained hash set and table with a fixed power-of-two bucket count. Other
// key types bring their own hthash and htcmp next to their types.

static inline uint hthash(const char *key)
{
    uint h = 5381;
    for(int i = 0, k; (k = (signed char)key[i]); i++) h = ((h << 5) + h) ^ uint(k);
    return h;
}
static inline bool htcmp(const char *x, const char *y) { return !strcmp(x, y); }
static inline uint hthash(int key) { return uint(key); }
static inline bool htcmp(int x, int y) { return x == y; }
static inline uint hthash(uint key) { return key; }
static inline bool htcmp(uint x, uint y) { return x == y; }
static inline uint hthash(const void *key) { return uint(size_t(key)); }
static inline bool htcmp(const void *x, const void *y) { return x == y; }

// The key of a stored element: a set's element is its own key; a table
// entry's key is its key field (below). Element types with a key inside can
// overload htkey next to their type.
template<class T> static inline const T &htkey(const T &elem) { return elem; }

template<class T>
struct hashset
{
    typedef T elem;

    enum { CHUNKSIZE = 64 };

    struct chain { T elem; chain *next; };
    struct chainchunk { chain chains[CHUNKSIZE]; chainchunk *next; };

    int size;
    int numelems;
    chain **chains;

    chainchunk *chunks;
    chain *unused;

    hashset(int size = 1 << 10) : size(size), numelems(0), chunks(nullptr), unused(nullptr)
    {
        chains = newarray<chain *>(size);
        memset(chains, 0, size * sizeof(chain *));
    }
    // The nodes and buckets are owned: a copy would free them twice.
    hashset(const hashset &) = delete;
    hashset &operator=(const hashset &) = delete;

    ~hashset()
    {
        destroyelems();
        DELETEA(chains);
        deletechunks();
    }

    void destroyelems()
    {
        if(std::is_trivially_destructible<T>::value) return;
        loopi(size) for(chain *c = chains[i]; c; c = c->next) c->elem.~T();
    }

    // Takes a free node (a new block of 64 when none is left) and links it
    // at the head of bucket h; its element is left for the caller to build.
    chain *insert(uint h)
    {
        if(!unused)
        {
            chainchunk *chunk = (chainchunk *)newarray<uchar>(sizeof(chainchunk));
            chunk->next = chunks;
            chunks = chunk;
            loopi(CHUNKSIZE - 1) chunk->chains[i].next = &chunk->chains[i + 1];
            chunk->chains[CHUNKSIZE - 1].next = unused;
            unused = chunk->chains;
        }
        chain *c = unused;
        unused = unused->next;
        c->next = chains[h];
        chains[h] = c;
        numelems++;
        return c;
    }

    template<class K> chain *findchain(const K &key, uint &h) const
    {
        h = hthash(key) & (size - 1);
        for(chain *c = chains[h]; c; c = c->next)
            if(htcmp(key, htkey(c->elem))) return c;
        return nullptr;
    }

    template<class K> T *access(const K &key) const
    {
        uint h;
        chain *c = findchain(key, h);
        return c ? &c->elem : nullptr;
    }

    // The stored element, or a new one built from init when key is absent.
    template<class K, class... A> T &findorinsert(const K &key, const A &...init)
    {
        uint h;
        chain *c = findchain(key, h);
        if(c) return c->elem;
        c = insert(h);
        new (&c->elem) T(init...);
        return c->elem;
    }

    template<class K> T &access(const K &key, const T &elem) { return findorinsert(key, elem); }
    template<class K> T &operator[](const K &key) { return findorinsert(key, key); }

    // Unlinks the entry and returns its node to the free list.
    template<class K> bool remove(const K &key)
    {
        uint h = hthash(key) & (size - 1);
        for(chain **p = &chains[h], *c = chains[h]; c; p = &c->next, c = c->next)
        {
            if(!htcmp(key, htkey(c->elem))) continue;
            *p = c->next;
            c->elem.~T();
            c->next = unused;
            unused = c;
            numelems--;
            return true;
        }
        return false;
    }

    void deletechunks()
    {
        for(chainchunk *nextchunk; chunks; chunks = nextchunk)
        {
            nextchunk = chunks->next;
            delete[] (uchar *)chunks;
        }
        unused = nullptr;
    }

    void clear()
    {
        if(!numelems && !chunks) return;
        destroyelems();
        memset(chains, 0, size * sizeof(chain *));
        numelems = 0;
        deletechunks();
    }

    // Enumeration steps over an entry.
    static inline chain *getnext(void *i) { return ((chain *)i)->next; }
    static inline const T &getkey(void *i) { return ((chain *)i)->elem; }
    static inline T &getdata(void *i) { return ((chain *)i)->elem; }
};

template<class K, class T>
struct hashtableentry
{
    K key;
    T data;
    hashtableentry() {}
    explicit hashtableentry(const K &key) : key(key), data() {}
    hashtableentry(const K &key, const T &data) : key(key), data(data) {}
};

template<class K, class T> static inline const K &htkey(const hashtableentry<K, T> &e) { return e.key; }

template<class K, class T>
struct hashtable : hashset<hashtableentry<K, T> >
{
    typedef hashtableentry<K, T> entry;
    typedef hashset<entry> base;
    typedef typename base::chain chain;
    typedef K key;
    typedef T value;

    hashtable(int size = 1 << 10) : base(size) {}

    template<class KK> T *access(const KK &k) const
    {
        entry *e = base::access(k);
        return e ? &e->data : nullptr;
    }

    template<class KK> T &access(const KK &k, const T &data) { return this->findorinsert(k, k, data).data; }
    template<class KK> T &operator[](const KK &k) { return this->findorinsert(k, k).data; }

    static inline K &getkey(void *i) { return ((chain *)i)->elem.key; }
    static inline T &getdata(void *i) { return ((chain *)i)->elem.data; }
};

// Visit every entry of a hash table: bucket by bucket from bucket 0, and
// within a bucket from the newest entry to the oldest. The body may remove
// the entry it is visiting, but no other.
#define enumeratenodes_(ht, body) \
    for(int enumbucket_ = 0; enumbucket_ < (ht).size; enumbucket_++) \
        for(void *ec_ = (ht).chains[enumbucket_], *enext_; ec_; ec_ = enext_) \
        { \
            enext_ = (ht).getnext(ec_); \
            body \
        }
#define enumeratekt(ht, k, e, t, f, b) enumeratenodes_(ht, k &e = (ht).getkey(ec_); t &f = (ht).getdata(ec_); b;)
#define enumerate(ht, t, e, b) enumeratenodes_(ht, t &e = (ht).getdata(ec_); b;)

// ---------------------------------------------------------------------------
// Disjoint sets

struct unionfind
{
    struct ufval
    {
        int rank, next;
        ufval() : rank(0), next(-1) {}
    };

    vector<ufval> ufvals;

    int find(int k)
    {
        if(k < 0 || k >= ufvals.length()) return k;
        while(ufvals[k].next >= 0) k = ufvals[k].next;
        return k;
    }

    int compressfind(int k)
    {
        if(ufvals[k].next < 0) return k;
        return ufvals[k].next = compressfind(ufvals[k].next);
    }

    void unite(int x, int y)
    {
        while(ufvals.length() <= max(x, y)) ufvals.add();
        x = compressfind(x);
        y = compressfind(y);
        if(x == y) return;
        ufval &xval = ufvals[x], &yval = ufvals[y];
        if(xval.rank < yval.rank) xval.next = y;
        else
        {
            yval.next = x;
            if(xval.rank == yval.rank) xval.rank++;
        }
    }
};

// ---------------------------------------------------------------------------
// Fixed-capacity queues

template<class T, int SIZE>
struct queue
{
    int head, tail, len;
    T data[SIZE];

    queue() { clear(); }

    void clear() { head = tail = len = 0; }

    int length() const { return len; }
    bool empty() const { return !len; }
    bool full() const { return len == SIZE; }

    T &adding() { return data[tail]; }
    T &adding(int offset) { return data[(tail + offset) % SIZE]; }
    T &add()
    {
        T &t = data[tail];
        tail = (tail + 1) % SIZE;
        if(len < SIZE) len++;
        else head = tail;
        return t;
    }
    T &added() { return data[tail > 0 ? tail - 1 : SIZE - 1]; }
    T &added(int offset) { return data[((tail - 1 - offset) % SIZE + SIZE) % SIZE]; }

    T &removing() { return data[head]; }
    T &removing(int offset) { return data[(head + offset) % SIZE]; }
    T &remove()
    {
        T &t = data[head];
        head = (head + 1) % SIZE;
        len--;
        return t;
    }

    T &operator[](int offset) { return removing(offset); }
};

template<class T, int SIZE>
struct ringbuf
{
    int index, len;
    T data[SIZE];

    ringbuf() { clear(); }

    void clear() { index = len = 0; }
    bool empty() const { return !len; }
    int length() const { return len; }

    T &add()
    {
        T &t = data[index];
        index = (index + 1) % SIZE;
        if(len < SIZE) len++;
        return t;
    }
    T &add(const T &e) { return add() = e; }

    T &operator[](int i)
    {
        int k = index + i - len;
        return data[k < 0 ? k + SIZE : k % SIZE];
    }
};

// ---------------------------------------------------------------------------
// Mersenne Twister (MT19937); seeds itself from the clock on first use.

void seedMT(uint seed);
uint randomMT();

#endif
