// The lighting commands calclight and patchlight: the octree walk that cuts
// the world into one task per lit cube, the tasks run inline or on 1 to 16
// worker threads, the packing of finished tasks strictly in task order (so
// that any number of threads gives the same pages), the polls for progress
// and Escape, and the summary line. A run that is cancelled, or that runs
// out of pages, puts back the lightmaps it replaced (lightkeep.cpp).
#include "cube.h"
#include "blend.h"
#include "editor.h"
#include "lighting.h"
#include "lightkeep.h"
#include "lightmap.h"
#include "lightworker.h"
#include "octa.h"
#include "physics.h"
#include "renderdata.h"
#include "screendraw.h"
#include "vslot.h"

#include <atomic>
#include <cinttypes>

// ---------------------------------------------------------------------------
// The lighting variables

static void setcolour(int &v, bvec &colour)
{
    // A value up to 255 is taken as a grey and spread over the three channels: 0x19 becomes
    // 0x191919, so the colour is 25, 25, 25. As v is a reference, the variable itself then holds
    // the spread value.
    if(v <= 255) v |= (v << 8) | (v << 16);
    colour = bvec((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

bvec ambientcolor(25, 25, 25), skylightcolor(0, 0, 0);

// Declared ahead because the variable macros below name them, while their bodies need the
// variables those macros make.
static void ambientchanged();
static void skylightchanged();
VARR(lightprecision, 1, 32, 1024);
VARR(lighterror, 1, 8, 16);
VARR(bumperror, 1, 3, 16);
VARR(lightlod, 0, 0, 10);
VARFN(ambient, 1, 0x191919, 0xFFFFFF, ambientchanged, VAR_OVERRIDE | VAR_HEX);
VARFN(skylight, 0, 0, 0xFFFFFF, skylightchanged, VAR_OVERRIDE | VAR_HEX);
static void ambientchanged() { setcolour(ambient, ambientcolor); }
static void skylightchanged() { setcolour(skylight, skylightcolor); }
// The settings behind the names lmshadows and lmaa are kept apart from the plain globals a run
// works with, so setlightmapquality can override the globals without touching what the user set.
static int &lmshadows_ = *var::regivar("lmshadows", 0, 2, 2, nullptr, nullptr, 0, __FILE__, __LINE__);
static int &lmaa_ = *var::regivar("lmaa", 0, 3, 3, nullptr, nullptr, 0, __FILE__, __LINE__);
VARR(blurlms, 0, 0, 2);
VARR(blurskylight, 0, 0, 2);
VAR(edgetolerance, 1, 4, 8);
VAR(adaptivesample, 0, 2, 2);
VARP(lightthreads, 1, 1, 16);
VAR(patchnormals, 0, 0, 1);
VAR(lightcompress, 0, 3, 6);

int lmshadows = 2, lmaa = 3;

// ---------------------------------------------------------------------------
// The run's state

vector<lightmapworker *> lightmapworkers;
int lightmapping = 0;
// Made only for a threaded run and null otherwise. tasklock guards the task lists, both indices,
// progress and the workers' flags.
SDL_mutex *lightlock = nullptr, *tasklock = nullptr;
static SDL_cond *fullcond = nullptr, *emptycond = nullptr;

// List 1 is filled by the octree walk while list 0 is being worked on; processtasks swaps them
// once list 0 is packed.
static vector<lightmaptask> lightmaptasks[2];
// Both index list 0: the next task to hand out and the next to pack. With allocidx 7 and packidx
// 4, tasks 4 to 6 are being lit or wait for an earlier one.
static int allocidx = 0, packidx = 0;
// taskprogress counts the nodes walked so far and is stamped on new tasks; progress takes over
// that stamp when a task's turn to be packed comes, so it trails the walk.
static int progress = 0, taskprogress = 0;
int progresstexticks = 0;
// Atomic because SDL runs timer callbacks on a thread of its own, while the run polls these flags
// from others.
std::atomic<bool> calclight_canceled(false), check_calclight_progress(false);

static void locktasks()
{
    // Without a mutex the run is inline and there is nobody to shut out, so the same code serves
    // both modes.
    if(tasklock) SDL_LockMutex(tasklock);
}

static void unlocktasks()
{
    if(tasklock) SDL_UnlockMutex(tasklock);
}

// What the progress screen shows: how far the packing has come, as a share
// of the octree walked.
float calclightprogress()
{
    locktasks();
    int done = progress;
    unlocktasks();
    // The floor of 1 keeps an empty node count from dividing by zero.
    return float(done) / max(allocnodes, 1);
}

// Quality 1 forces the highest settings, 0 takes the user's own and -1 the quick ones without
// antialiasing. Any other value returns false and leaves the globals as they were.
static bool setlightmapquality(int quality)
{
    switch(quality)
    {
        case 1: lmshadows = 2; lmaa = 3; return true;
        case 0: lmshadows = lmshadows_; lmaa = lmaa_; return true;
        case -1: lmshadows = 1; lmaa = 0; return true;
        default: return false;
    }
}

// Called off the main thread, so it only raises a flag and leaves the drawing to pollcalclight.
// Returning the interval keeps the SDL timer repeating; 0 would stop it.
static Uint32 calclighttimer(Uint32 interval, void *param)
{
    check_calclight_progress = true;
    return interval;
}

// Returns true while the run may go on. Between timer ticks it costs just two flag reads, cheap
// enough to call for each octree node; after a tick it also shows progress and checks for a
// cancel.
bool pollcalclight()
{
    if(!check_calclight_progress) return !calclight_canceled;
    if(calclight_canceled) return false;
    show_calclight_progress();
    check_calclight_canceled();
    return !calclight_canceled;
}

// Whether the run ended early: cancelled, or out of pages.
static bool runfailed() { return calclight_canceled || lightmapsfull; }

// ---------------------------------------------------------------------------
// Workers

lightmapworker::lightmapworker()
    : buf(new uchar[LIGHTMAPBUFSIZE]), bufstart(0), bufused(0), firstlightmap(nullptr), lastlightmap(nullptr),
      curlightmaps(nullptr), c(nullptr), colorbuf(nullptr), raybuf(nullptr), ambient(new uchar[4 * MAXLUMELS * MAXLUMELS]),
      blur(new uchar[4 * MAXLUMELS * MAXLUMELS]), colordata(new vec[4 * (MAXLUMELS + 1) * (MAXLUMELS + 1)]),
      raydata(new vec[MAXLUMELS * MAXLUMELS]), type(LM_DIFFUSE), bpp(3), w(0), h(0), orient(0), rotate(0),
      vslot(nullptr), slot(nullptr), shadowraycache(newshadowraycache()), blendmapcache(newblendmapcache()),
      needspace(false), doneworking(false), spacecond(nullptr), thread(nullptr)
{}

// The thread must have been joined before this: cleanupthread only forgets its handle, and a live
// thread would go on using the freed buffers.
lightmapworker::~lightmapworker()
{
    cleanupthread();
    delete[] buf;
    delete[] ambient;
    delete[] blur;
    delete[] colordata;
    delete[] raydata;
    freeshadowraycache(shadowraycache);
    freeblendmapcache(blendmapcache);
}

// Empties the ring and drops the old records but keeps the buffers, so workers can be used again
// from run to run.
void lightmapworker::reset()
{
    bufstart = bufused = 0;
    firstlightmap = lastlightmap = curlightmaps = nullptr;
    needspace = doneworking = false;
    resetshadowraycache(shadowraycache);
}

// The thread starts at once, so the task lists and indices must already be reset: it finds list 0
// empty and sleeps on fullcond until the first batch is swapped in.
bool lightmapworker::setupthread()
{
    if(!spacecond) spacecond = SDL_CreateCond();
    if(!spacecond) return false;
    thread = SDL_CreateThread(work, this);
    return thread != nullptr;
}

// Does not wait for the thread; cleanupthreads joins it first, as destroying a condition somebody
// still waits on is not allowed.
void lightmapworker::cleanupthread()
{
    if(spacecond)
    {
        SDL_DestroyCond(spacecond);
        spacecond = nullptr;
    }
    thread = nullptr;
}

void destroylightmapworkers()
{
    loopv(lightmapworkers) delete lightmapworkers[i];
    lightmapworkers.setsize(0);
}

// The thread's main loop. It holds tasklock except while lighting a task or sleeping, so taking a
// task, publishing its result and packing cannot interleave with other workers.
int lightmapworker::work(void *data)
{
    lightmapworker *w = (lightmapworker *)data;
    SDL_LockMutex(tasklock);
    while(!w->doneworking)
    {
        if(allocidx < lightmaptasks[0].length())
        {
            // The reference outlives the unlock below because list 0 is not swapped or resized
            // until all its tasks are packed, this one included.
            lightmaptask &t = lightmaptasks[0][allocidx++];
            t.worker = w;
            SDL_UnlockMutex(tasklock);
            lightmapinfo *l = setupsurfaces(w, t);
            SDL_LockMutex(tasklock);
            // Set under the lock, since a non-null value is what tells packlightmaps that the task
            // is finished. A task without records needs NOLIGHTMAPS for that reason.
            t.lightmaps = l;
            packlightmaps(w);
        }
        else
        {
            // Nothing left to hand out or to pack, so the main thread can swap in the next batch.
            // If tasks are still unpacked, the worker that finishes the one holding things up
            // signals later.
            if(packidx >= lightmaptasks[0].length()) SDL_CondSignal(emptycond);
            // The wait gives up tasklock and takes it again on waking; the loop then tests
            // doneworking and allocidx afresh, so a needless wakeup does no harm.
            SDL_CondWait(fullcond, tasklock);
        }
    }
    SDL_UnlockMutex(tasklock);
    return 0;
}

// ---------------------------------------------------------------------------
// Packing, in task order

// Packs a finished task's records onto the pages; the packer gives back the
// ring space at once when the records are its own, else their owner takes
// it back when it next needs room.
static void packtask(lightmaptask &t, lightmapworker *packer)
{
    int freed = 0;
    lightmapinfo *l = t.lightmaps, *last = nullptr;
    surfaceinfo *surfs = t.c->ext ? t.c->ext->surfaces : nullptr;
    // The step stops at the task's own count, because the list runs on into the records of the
    // worker's later tasks. last ends on the final record of this task.
    for(int k = 0; k < t.numlightmaps; k++, last = l, l = k < t.numlightmaps ? l->next : nullptr)
    {
        // Marked even when no page had room, so that the owner can take the space back in either
        // case.
        l->packed = true;
        freed += l->bufsize;
        if(l->surface1 < 0 || !surfs) continue;
        surfaceinfo &s = surfs[l->surface1];
        // Out of pages: the face stays unlit and the run is undone.
        if(packlightmap(*l, s) < 0) s.lmid = LMID_AMBIENT;
        else if(l->surface2 >= 0)
        {
            // The second surface shares the first one's texels, so it copies the place and page
            // instead of being packed again.
            surfaceinfo &s2 = surfs[l->surface2];
            s2.x = s.x;
            s2.y = s.y;
            s2.lmid = s.lmid;
        }
    }
    lightmapworker *w = t.worker;
    // Another worker's ring must be left alone here: its owner may be filling it at this moment
    // without the lock.
    if(w != packer || !w) return;
    l = last ? last->next : nullptr;
    w->bufused -= freed;
    w->bufstart = (w->bufstart + freed) % LIGHTMAPBUFSIZE;
    w->firstlightmap = l;
    // No record follows, so the ring is empty and starts again at 0, which gives the next records
    // the longest unbroken stretch.
    if(!l)
    {
        w->lastlightmap = nullptr;
        w->bufstart = w->bufused = 0;
    }
}

// A threaded caller must hold tasklock. It stops at the first unfinished task: if 11 and 12 are
// done before 10, nothing is packed until the worker that finishes 10 packs all three. Returns how
// many tasks it passed, those without records included.
int packlightmaps(lightmapworker *w)
{
    int numpacked = 0;
    for(; packidx < lightmaptasks[0].length(); packidx++, numpacked++)
    {
        lightmaptask &t = lightmaptasks[0][packidx];
        if(!t.lightmaps) break;
        progress = t.progress;
        if(t.lightmaps != NOLIGHTMAPS) packtask(t, w);
        // The owner may be asleep waiting for ring space; now that its records are marked packed
        // it can reclaim them.
        if(t.worker && t.worker->needspace && t.worker->spacecond) SDL_CondSignal(t.worker->spacecond);
    }
    return numpacked;
}

// ---------------------------------------------------------------------------
// Threads

static void cleanuplocks()
{
    // The pointers go back to null because the rest of the code tests them to tell a threaded run
    // from an inline one.
    if(lightlock) { SDL_DestroyMutex(lightlock); lightlock = nullptr; }
    if(tasklock) { SDL_DestroyMutex(tasklock); tasklock = nullptr; }
    if(fullcond) { SDL_DestroyCond(fullcond); fullcond = nullptr; }
    if(emptycond) { SDL_DestroyCond(emptycond); emptycond = nullptr; }
}

static void setupthreads()
{
    loopi(2) lightmaptasks[i].setsize(0);
    packidx = allocidx = 0;
    lightmapping = lightthreads;
    // Each object is made only if the one before it was, so emptycond alone tells whether the
    // whole set exists. If not, the run falls back to one inline worker.
    if(lightmapping > 1) lightlock = SDL_CreateMutex();
    if(lightmapping > 1 && lightlock) tasklock = SDL_CreateMutex();
    if(lightmapping > 1 && tasklock) fullcond = SDL_CreateCond();
    if(lightmapping > 1 && fullcond) emptycond = SDL_CreateCond();
    if(!emptycond) lightmapping = 1;
    while(lightmapworkers.length() < lightmapping) lightmapworkers.add(new lightmapworker);
    loopi(lightmapping)
    {
        lightmapworker *w = lightmapworkers[i];
        w->reset();
        if(lightmapping <= 1) break;
        if(w->setupthread()) continue;
        w->cleanupthread();
        // Worker i got no thread, so i threads are running. With none the run goes inline; with
        // one the count stays at 2, because 1 would mean inline and destroy the locks that thread
        // is using. With i = 5 it becomes 5.
        lightmapping = i <= 0 ? 1 : (i == 1 ? 2 : i);
        break;
    }
    if(lightmapping <= 1) cleanuplocks();
}

// Called with finish false, it returns once the waiting batch has been swapped in, leaving it to
// be lit while the walk fills the next. With finish true it goes on until both lists are done.
// False means the run was stopped.
static bool processtasks(bool finish = false)
{
    locktasks();
    while(finish || lightmaptasks[1].length())
    {
        // Everything in list 0 is packed, so no worker holds a reference into it and the lists can
        // change places.
        if(packidx >= lightmaptasks[0].length())
        {
            if(lightmaptasks[1].empty()) break;
            vector<lightmaptask> packed;
            packed.move(lightmaptasks[0]);
            lightmaptasks[0].move(lightmaptasks[1]);
            lightmaptasks[1].move(packed);
            lightmaptasks[1].setsize(0);
            allocidx = packidx = 0;
            if(fullcond) SDL_CondBroadcast(fullcond);
            continue;
        }
        if(tasklock)
        {
            // The timeout wakes the main thread about four times a second even if no batch ends,
            // so progress and Escape are still served.
            SDL_CondWaitTimeout(emptycond, tasklock, 250);
            if(!check_calclight_progress) continue;
            if(calclight_canceled)
            {
                unlocktasks();
                return false;
            }
            // Released while the screen is drawn, so that workers can go on taking and packing
            // tasks.
            unlocktasks();
            bool running = pollcalclight();
            locktasks();
            if(!running)
            {
                unlocktasks();
                return false;
            }
            continue;
        }
        while(allocidx < lightmaptasks[0].length())
        {
            lightmaptask &t = lightmaptasks[0][allocidx++];
            t.worker = lightmapworkers[0];
            t.lightmaps = setupsurfaces(lightmapworkers[0], t);
            packlightmaps(lightmapworkers[0]);
            // No unlock is needed on this way out: this loop is reached only when there is no
            // tasklock.
            if(!pollcalclight() || lightmapsfull) return false;
        }
    }
    unlocktasks();
    return true;
}

static void cleanupthreads()
{
    processtasks(true);
    if(lightmapping > 1)
    {
        SDL_LockMutex(tasklock);
        // Set under the lock, so a worker cannot test the flag, miss the broadcast and then sleep
        // for good.
        loopv(lightmapworkers) lightmapworkers[i]->doneworking = true;
        SDL_CondBroadcast(fullcond);
        loopv(lightmapworkers)
        {
            lightmapworker *w = lightmapworkers[i];
            // A worker waiting for ring space sleeps on its own condition, which the broadcast
            // above does not reach.
            if(w->needspace && w->spacecond) SDL_CondSignal(w->spacecond);
        }
        SDL_UnlockMutex(tasklock);
        // The joins come before any condition or mutex is destroyed, as the workers use them until
        // they return.
        loopv(lightmapworkers) if(lightmapworkers[i]->thread) SDL_WaitThread(lightmapworkers[i]->thread, nullptr);
    }
    loopv(lightmapworkers) lightmapworkers[i]->cleanupthread();
    cleanuplocks();
    lightmapping = 0;
}

// ---------------------------------------------------------------------------
// The walk

// Every cell that may be lit gets its extension before any worker starts:
// the workers' shadow rays read the extensions of all cells, so none may be
// made while they run.
static void preparecells(cube *c)
{
    loopi(8)
    {
        if(c[i].children) preparecells(c[i].children);
        else if(!isempty(c[i])) newcubeext(c[i]);
    }
}

// One face on a real page is enough. The ids below LMID_RESERVED, such as the ambient one, do not
// count as lit.
static bool haspagelightmap(const cube &c)
{
    if(!c.ext || !c.ext->surfaces) return false;
    loopi(6) if(c.ext->surfaces[i].lmid >= LMID_RESERVED) return true;
    return false;
}

// While stale cells are relit after edits: the cells relit, as world boxes
// (minimum, maximum), whose arrays must be built again.
static vector<ivec> *relitcells = nullptr;

// A relight after edits lights the cells whose light they made stale; a
// patch, every cell without a lightmap on a page.
static bool needslight(const cube &c) { return relitcells ? stalesurfaces(c) : !haspagelightmap(c); }

// Queues a cell if it needs light and has a visible face. True also covers a cell that was
// skipped; false means the run was stopped and the walk should end.
static bool addtask(cube &c, const ivec &o, int size)
{
    if(!needslight(c)) return true;
    if(c.ext && c.ext->surfaces)
    {
        // The old surfaces must be kept before they are freed, or a cancelled run would have
        // nothing to put back.
        keepsurfaces(c);
        freesurfaces(c);
        freenormals(c);
    }
    int usefaces = 0, vertused = 0;
    loopj(6)
    {
        if(c.texture[j] == DEFAULT_SKY) continue;
        // A merged face is lit from the cell that holds its merge record.
        if(c.merged & (1 << j) && (!c.ext || !c.ext->merges || c.ext->merges[j].empty())) continue;
        int vis = visibletris(c, j, o.x, o.y, o.z, size);
        if(!vis) continue;
        // Four bits per face: visibility 3 on face 2 becomes 3 << 8, or 0x300.
        usefaces |= vis << (4 * j);
        vertused |= fvmasks[1 << j];
    }
    if(!usefaces) return true;
    keepsurfaces(c);
    if(relitcells)
    {
        // Two entries per cell: a cell of size 16 at 64, 0, 32 adds that corner and 80, 16, 48.
        // relightstale halves the count for this reason.
        relitcells->add(o);
        relitcells->add(ivec(o).add(size));
    }
    lightmaptask &t = lightmaptasks[1].add();
    t.o = o;
    t.size = size;
    t.vertused = vertused;
    t.usefaces = usefaces;
    t.progress = taskprogress;
    // Points into the octree itself, so the cells must stay where they are until the task is
    // packed.
    t.c = &c;
    t.lightmaps = nullptr;
    t.numlightmaps = 0;
    t.worker = nullptr;
    // Tasks are handed over in batches of 4096; a smaller rest is left for cleanupthreads.
    return lightmaptasks[1].length() < 4096 || processtasks();
}

static void generatelightmaps(cube *c, const ivec &co, int size)
{
    if(!pollcalclight() || lightmapsfull) return;
    taskprogress++;
    loopi(8)
    {
        // The child's corner, from the parent's corner co and the child size. The first call
        // passes half the world size, as it walks the root's eight children.
        ivec o(i, co, size);
        if(c[i].children) generatelightmaps(c[i].children, o, size >> 1);
        else if(!isempty(c[i]) && !addtask(c[i], o, size)) return;
    }
}

// ---------------------------------------------------------------------------
// The commands

struct lightrun
{
    SDL_TimerID timer;
    Uint32 start, end;
};

static void startrun(lightrun &run)
{
    progress = taskprogress = progresstexticks = 0;
    // Cleared before the timer starts, so that its first tick cannot be wiped out.
    calclight_canceled = check_calclight_progress = false;
    lightmapsfull = false;
    run.timer = SDL_AddTimer(250, calclighttimer, nullptr);
}

// The order matters: normals and cell extensions must be ready before threads start, and the
// normals are cleared only after the workers are joined.
static void lightworld(lightrun &run, bool normals)
{
    if(normals) calcnormals();
    show_calclight_progress();
    preparecells(worldroot);
    setupthreads();
    generatelightmaps(worldroot, ivec(0, 0, 0), worldsize >> 1);
    cleanupthreads();
    if(normals) clearnormals();
    run.end = SDL_GetTicks();
    if(run.timer) SDL_RemoveTimer(run.timer);
}

// The share of the pages' texels used, in percent; 64-bit so that no page
// count overflows it.
static int pagesused(uint64_t lumels)
{
    uint64_t total = uint64_t(lightmaps.length()) * LM_PACKW * LM_PACKH;
    // Rounds down, and gives 0 when there are no pages.
    return total ? int(lumels * 100 / total) : 0;
}

static void pagetotals(uint64_t &numlightmaps, uint64_t &numlumels)
{
    numlightmaps = numlumels = 0;
    loopv(lightmaps)
    {
        numlightmaps += lightmaps[i].lightmaps;
        numlumels += lightmaps[i].lumels;
    }
}

static void finishrun(lightrun &run)
{
    initlights();
    renderbackground("lighting done...");
    allchanged(false);
}

void calclight(int quality)
{
    if(!setlightmapquality(quality))
    {
        conoutf(CON_ERROR, "valid range for calclight quality is -1..1");
        return;
    }
    if(!worldroot) return;
    renderbackground("computing lightmaps... (esc to abort)");
    mpremip(true);
    optimizeblendmap();
    loadlayermasks();
    cleanuplightmaps();
    keeplightmaps(false);
    clearlightcache(-1);
    keepallsurfaces(worldroot);
    progresslightmap = -1;
    lightrun run;
    startrun(run);
    run.start = SDL_GetTicks();
    lightworld(run, true);
    // Read after all workers have stopped, so the pages are either kept or put back on a settled
    // answer.
    bool failed = runfailed();
    uint64_t numlightmaps = 0, numlumels = 0;
    if(failed) endkeptlightmaps(false);
    else
    {
        loopv(lightmaps)
        {
            insertunlit(i);
            if(!editmode) lightmaps[i].finalize();
        }
        pagetotals(numlightmaps, numlumels);
        if(!editmode) clearlightmapcompression();
        endkeptlightmaps(true);
        // Raised only on success: after a failed run the old pages are back, and surfaces kept
        // aside still name them rightly.
        lightpageset++;
    }
    // Raised on failure too, because the pages were replaced and put back in the meantime.
    lightmapversion++;
    finishrun(run);
    if(failed) conoutf("calclight aborted");
    else conoutf("generated %" PRIu64 " lightmaps using %d%% of %d textures (%.1f seconds)", numlightmaps,
                 pagesused(numlumels), lightmaps.length(), (run.end - run.start) / 1000.0f);
}

void patchlight(int quality)
{
    if(noedit(true, true)) return;
    if(!setlightmapquality(quality))
    {
        conoutf(CON_ERROR, "valid range for patchlight quality is -1..1");
        return;
    }
    if(!worldroot) return;
    renderbackground("patching lightmaps... (esc to abort)");
    loadlayermasks();
    cleanuplightmaps();
    keeplightmaps(true);
    progresslightmap = -1;
    // New light may be added to the existing pages, so progress starts at the last page that is
    // not of type LM_BUMPMAP1, or at -1 if there is none.
    loopvrev(lightmaps) if((lightmaps[i].type & LM_TYPE) != LM_BUMPMAP1)
    {
        progresslightmap = i;
        break;
    }
    uint64_t oldlightmaps, oldlumels;
    pagetotals(oldlightmaps, oldlumels);
    lightrun run;
    startrun(run);
    if(patchnormals) renderprogress(0, "computing normals...");
    run.start = SDL_GetTicks();
    lightworld(run, patchnormals != 0);
    bool failed = runfailed();
    uint64_t numlightmaps, numlumels;
    pagetotals(numlightmaps, numlumels);
    // lightpageset is left alone here, since a patch adds to the pages instead of making them
    // anew.
    endkeptlightmaps(!failed);
    lightmapversion++;
    finishrun(run);
    if(failed) conoutf("patchlight aborted");
    else conoutf("patched %" PRIu64 " lightmaps using %d%% of %d textures (%.1f seconds)", numlightmaps - oldlightmaps,
                 pagesused(numlumels - oldlumels), lightmaps.length(), (run.end - run.start) / 1000.0f);
}

int relightstale(vector<ivec> &relit)
{
    // An unlit map is drawn bright throughout: nothing to light it with.
    if(!worldroot || lightmaps.empty() || lightmapping) return 0;
    // Both are remembered because pages may be added during the run and relit may already hold
    // boxes from the caller.
    int pages = lightmaps.length(), before = relit.length();
    setlightmapquality(0);
    loadlayermasks();
    cleanuplightmaps();
    progresslightmap = -1;
    progress = taskprogress = progresstexticks = 0;
    // No timer is started here, unlike in startrun, so nothing in this function raises the
    // progress flag and the polls take their short way without drawing.
    calclight_canceled = check_calclight_progress = false;
    lightmapsfull = false;
    // Switches needslight from unlit cells to stale ones and makes addtask record boxes. It must
    // be null again afterwards, or a later patchlight would pick the wrong cells.
    relitcells = &relit;
    if(patchnormals) calcnormals();
    preparecells(worldroot);
    setupthreads();
    generatelightmaps(worldroot, ivec(0, 0, 0), worldsize >> 1);
    cleanupthreads();
    if(patchnormals) clearnormals();
    relitcells = nullptr;
    lightmapversion++;
    initlights();
    // Six new entries mean three cells.
    int cells = (relit.length() - before) / 2;
    if(cells) logger::log(logger::DEBUG, "relit %d cells an edit left stale\r\n", cells);
    return lightmaps.length() != pages ? -1 : cells;
}
