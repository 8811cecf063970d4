// What the parts of a lighting run share: the record of one computed face
// lightmap waiting in a worker's ring, the task of one cube, the worker with
// its buffers, and the steps each part offers the others (the driver in
// lightdriver.cpp, the cube set-up in lightsurfaces.cpp, the lumels in
// lumel.cpp, the light lookups in lightcache.cpp).
#ifndef KORVEX_LIGHTWORKER_H
#define KORVEX_LIGHTWORKER_H

#include "cube.h"
#include "octa.h"

#include "SDL.h"
#include "SDL_thread.h"

struct Slot;
struct VSlot;
struct ShadowRayCache;
struct BlendMapCache;
struct lightmapworker;

// A face lightmap in a worker's ring: this header, then its colour texels,
// then (bump lightmaps) its directions, which may wrap to the ring's start.
struct lightmapinfo
{
    lightmapinfo *next;
    cube *c;
    uchar *colorbuf;
    bvec *raybuf;
    bool packed;
    int type, bpp, bufsize;
    int surface1, surface2;
};

// A task that ended without any face lightmap.
#define NOLIGHTMAPS ((lightmapinfo *)~uintptr_t(0))

struct lightmaptask
{
    ivec o;
    int size, vertused, usefaces, progress;
    cube *c;
    // The task's records, set by its worker: the first (null until done,
    // NOLIGHTMAPS for none) and how many follow it in the worker's chain.
    lightmapinfo *lightmaps;
    int numlightmaps;
    lightmapworker *worker;
};

enum { LIGHTMAPBUFSIZE = 2 * 1024 * 1024 };
enum { MAXLUMELS = 128 };

struct lightmapworker
{
    uchar *buf;
    int bufstart, bufused;
    lightmapinfo *firstlightmap, *lastlightmap, *curlightmaps;
    cube *c;
    uchar *colorbuf;
    bvec *raybuf;
    uchar *ambient, *blur;
    vec *colordata, *raydata;
    int type, bpp, w, h, orient, rotate;
    VSlot *vslot;
    Slot *slot;
    vector<const extentity *> lights;
    ShadowRayCache *shadowraycache;
    BlendMapCache *blendmapcache;
    bool needspace, doneworking;
    SDL_cond *spacecond;
    SDL_Thread *thread;

    lightmapworker();
    ~lightmapworker();
    lightmapworker(const lightmapworker &) = delete;
    lightmapworker &operator=(const lightmapworker &) = delete;

    // An empty ring and cleared flags, for a new run.
    void reset();
    bool setupthread();
    void cleanupthread();
    static int work(void *data);
};

// The results of setupsurface.
enum
{
    NO_SURFACE = 0,
    SURFACE_AMBIENT_BOTTOM,
    SURFACE_AMBIENT_TOP,
    SURFACE_LIGHTMAP_BOTTOM,
    SURFACE_LIGHTMAP_TOP,
    SURFACE_LIGHTMAP_BLEND
};

// ---------------------------------------------------------------------------
// The driver (lightdriver.cpp)

extern vector<lightmapworker *> lightmapworkers;
extern SDL_mutex *lightlock, *tasklock;
// The working shadow and antialiasing levels of this run.
extern int lmshadows, lmaa;
extern bvec skylightcolor;
extern int &lightprecision, &lighterror, &bumperror, &lightlod, &skytexturelight, &blurlms, &blurskylight,
    &edgetolerance, &adaptivesample, &lightcachesize, &lightthreads, &fullbrightlevel, &lightcompress,
    &sunlight;
extern float &sunlightscale;
int packlightmaps(lightmapworker *w);
void destroylightmapworkers();
// Whether the worker has been told to stop (lock held or not).
static inline bool stopping(const lightmapworker *w) { return w->doneworking; }
// A lighting run is polled (progress, Escape); false once it is cancelled.
bool pollcalclight();
// The progress screen (lightprogress.cpp; the server prints a bar), with
// the share of the octree packed so far.
void show_calclight_progress();
float calclightprogress();
extern int progresstexticks;

// ---------------------------------------------------------------------------
// The cube set-up (lightsurfaces.cpp)

lightmapinfo *setupsurfaces(lightmapworker *w, lightmaptask &task);
// A ring record of the worker's current face size, type and bpp, or null.
lightmapinfo *alloclightmap(lightmapworker *w);
void freelightmap(lightmapworker *w);
void removelmalpha(lightmapworker *w);
// Header bytes of a record, texels follow.
int lightmapheadersize();

// ---------------------------------------------------------------------------
// The lumels (lumel.cpp)

int setupsurface(lightmapworker *w, plane planes[2], int numplanes, const vec p[4], const vec n[4],
                 uchar texcoords[8], bool preview = false);
void calcskylight(lightmapworker *w, const vec &o, const vec &normal, float tolerance, uchar *skylight, int flags = 0,
                  extentity *t = nullptr);
bool hasskylight();
// The spot-light factor of a light for a unit ray leaving it: 1 for a point
// light, 0 or less outside the cone.
float spotattenuation(const extentity &light, const vec &ray);
extern bvec sunlightcolor;
extern vec sunlightdir;
extern extentity sunlightent;

// ---------------------------------------------------------------------------
// The light lookups (lightcache.cpp)

bool findlights(lightmapworker *w, int cx, int cy, int cz, int size, const vec *v, const vec *n, const Slot &slot,
                const VSlot &vslot);

#endif
