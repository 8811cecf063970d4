// Generating the visible sets of the whole map, on the main thread or on
// pvsthreads worker threads, with progress every half second and Escape to
// abort; testing one view cell at the camera; the store's statistics.
#include "pvsgen.h"
#include "pvsbuild.h"
#include "iengine.h"
#include "input.h"
#include "localplayer.h"
#include "octa.h"
#include "screendraw.h"

#include <chrono>
#include <condition_variable>

int &pvsthreads = *var::regivar("pvsthreads", 1, 1, 16, nullptr, nullptr, VAR_PERSIST, __FILE__, __LINE__);
int &maxpvsblocker = *var::regivar("maxpvsblocker", 1, 512, 65536, nullptr, nullptr, 0, __FILE__, __LINE__);
int &pvsleafsize = *var::regivar("pvsleafsize", 1, 64, 1024, nullptr, nullptr, 0, __FILE__, __LINE__);

// The largest world whose coordinates fit the shafts' 16-bit boxes.
static const int PVS_MAX_WORLD = 32768;
static const int PVS_PROGRESS_MS = 500;

typedef std::chrono::steady_clock pvsclock;

// The threads of the run in progress (pvsthreads may change meanwhile).
static int genthreads = 1;
static pvsclock::time_point lastprogress;
static std::condition_variable workerdone;
static int finishedworkers = 0;

static int millisince(pvsclock::time_point t)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(pvsclock::now() - t).count());
}

static void show_genpvs_progress(int unique, int processed)
{
    float bar = float(processed) / float(max(totalviewcells, 1));
    defformatstring(text)("%d%% - %d of %d view cells (%d unique)", int(bar * 100), processed, totalviewcells, unique);
    renderprogress(bar, text);
    if(interceptkey(SDLK_ESCAPE)) genpvs_canceled = true;
    lastprogress = pvsclock::now();
}

void pollgenpvs()
{
    if(millisince(lastprogress) >= PVS_PROGRESS_MS) show_genpvs_progress(pvs.length(), numviewcells);
}

void makeviewcell(int &result, const ivec &o, int size)
{
    if(genthreads > 1)
    {
        viewcellrequest &req = viewcellrequests.add();
        req.result = &result;
        req.o = o;
        req.size = size;
        return;
    }
    if(genpvs_canceled) return;
    result = pvsworkers[0]->genviewcell(o, size);
    pollgenpvs();
}

void pvsworker::run()
{
    std::unique_lock<std::mutex> lock(viewcellmutex);
    while(viewcellrequests.length())
    {
        viewcellrequest req = viewcellrequests.pop();
        lock.unlock();
        int index = genviewcell(req.o, req.size);
        lock.lock();
        *req.result = index;
    }
    finishedworkers++;
    workerdone.notify_all();
}

static int reversebits(int k, int bits)
{
    int r = 0;
    loopi(bits) r |= ((k >> i) & 1) << (bits - 1 - i);
    return r;
}

// The cells in the bit-reversed order of their places in the tree (the
// workers take them from the end): at every stage of the run they come
// from all over the map, so the bar moves at one pace and no costly corner
// is left for the end, or done first while the bar stands still.
static void spreadrequests()
{
    int n = viewcellrequests.length(), bits = 0;
    while((1 << bits) < n) bits++;
    vector<viewcellrequest> spread;
    for(int k = (1 << bits) - 1; k >= 0; k--)
    {
        int i = reversebits(k, bits);
        if(i < n) spread.add(viewcellrequests[i]);
    }
    viewcellrequests.move(spread);
}

// The main thread shows the progress until every worker is done or the run
// is cancelled; after a cancel the workers take no further cell.
static void runthreads()
{
    renderprogress(0, "creating threads");
    spreadrequests();
    finishedworkers = 0;
    loopi(genthreads)
    {
        pvsworker *w = new pvsworker;
        pvsworkers.add(w);
        w->thread = std::thread([w] { w->run(); });
    }
    show_genpvs_progress(0, 0);
    std::unique_lock<std::mutex> lock(viewcellmutex);
    while(!genpvs_canceled && finishedworkers < pvsworkers.length())
    {
        workerdone.wait_for(lock, std::chrono::milliseconds(PVS_PROGRESS_MS));
        lock.unlock();
        int unique, processed;
        {
            std::lock_guard<std::mutex> store(pvsmutex);
            unique = pvs.length();
            processed = numviewcells;
        }
        show_genpvs_progress(unique, processed);
        lock.lock();
    }
    viewcellrequests.setsize(0);
    lock.unlock();
    loopv(pvsworkers) pvsworkers[i]->thread.join();
}

// What a run leaves behind besides the store: nothing that points into
// the vertex arrays.
static void endrun()
{
    pvsworkers.deletecontents();
    origpvsnodes.setsize(0);
    clearpvscompress();
    loopi(MAXWATERPVS) waterplanes[i].matsurfs.setsize(0);
    waterfalls.setsize(0);
}

static bool pvsfits()
{
    if(worldsize <= PVS_MAX_WORLD) return true;
    conoutf(CON_ERROR, "map is too large for PVS");
    return false;
}

void genpvs(int viewcellsize)
{
    if(!pvsfits()) return;
    renderbackground("generating PVS (esc to abort)");
    genpvs_canceled = false;
    pvsclock::time_point start = pvsclock::now();
    renderprogress(0, "finding view cells");
    clearpvs();
    calcpvsbounds();
    findwaterplanes();
    makepvsnodes();
    int size = viewcellsize > 0 ? viewcellsize : 32;
    totalviewcells = countviewcells(worldroot, ivec(0, 0, 0), worldsize / 2, size);
    numviewcells = 0;
    genpvs_canceled = false;
    lastprogress = pvsclock::now();
    genthreads = pvsthreads;
    if(genthreads <= 1)
    {
        pvsworker *w = new pvsworker;
        w->mainthread = true;
        pvsworkers.add(w);
    }
    viewcells = new viewcellnode;
    genviewcells(*viewcells, worldroot, ivec(0, 0, 0), worldsize / 2, size);
    if(genthreads > 1) runthreads();
    endrun();
    if(genpvs_canceled)
    {
        clearpvs();
        conoutf("genpvs aborted");
        return;
    }
    orderrecords();
    conoutf("generated %d unique view cells totaling %.1f kB and averaging %d B (%.1f seconds)", pvs.length(),
            pvsbuf.length() / 1024.0f, pvsbuf.length() / max(pvs.length(), 1), millisince(start) / 1000.0f);
}

void testpvs(int vcsize)
{
    if(!pvsfits()) return;
    if(!camera1)
    {
        conoutf(CON_ERROR, "testpvs: no camera");
        return;
    }
    const vec &cam = camera1->o;
    if(!(cam.x >= 0 && cam.y >= 0 && cam.z >= 0 && cam.x < worldsize && cam.y < worldsize && cam.z < worldsize))
    {
        conoutf(CON_ERROR, "testpvs: the camera is outside the map");
        return;
    }
    lockpvs_(false);
    uint oldnumwaterplanes = numwaterplanes;
    int oldheights[MAXWATERPVS];
    loopi(MAXWATERPVS) oldheights[i] = waterplanes[i].height;
    findwaterplanes();
    makepvsnodes();
    genpvs_canceled = false;
    int size = vcsize > 0 ? vcsize : 32;
    while(size & (size - 1)) size &= size - 1;
    size = min(size, worldsize);
    ivec o = ivec(cam).mask(-size);
    int water = 0, len = 0;
    {
        pvsworker worker;
        uchar *record = worker.testviewcell(o, size, &water, &len);
        lockpvsrecord(record, len, water);
    }
    lockpvs = 1;
    conoutf("generated test view cell of size %d at %.1f, %.1f, %.1f (%d B)", size, cam.x, cam.y, cam.z, len);
    endrun();
    numwaterplanes = oldnumwaterplanes;
    loopi(MAXWATERPVS) waterplanes[i].height = oldheights[i];
}
