// Saving the world to its map file and loading it back. A save goes to a
// temporary file that replaces the map only once it is complete, so a failed
// write never costs the previous map. A load checks the header before it
// touches anything; after that only an octree it cannot trust fails it, and
// the world is then left empty.
#include "worldio.h"
#include "blend.h"
#include "cube.h"
#include "editor.h"
#include "gamehooks.h"
#include "gzblocks.h"
#include "kx_mapfiles.h"
#include "lighting.h"
#include "lightmap.h"
#include "logicentity.h"
#include "mapbudget.h"
#include "mapfile.h"
#include "models.h"
#include "netclient.h"
#include "octa.h"
#include "platform.h"
#include "pvs.h"
#include "renderdata.h"
#include "screendraw.h"
#include "clientsession.h"
#include "texture.h"
#include "ui.h"
#include "vslot.h"
#include "world.h"

// ---------------------------------------------------------------------------
// Writing

static void savegamedata(stream *f)
{
    const char *ident = game::gameident();
    int len = min(int(strlen(ident)), 255);
    f->putchar(len);
    f->write(ident, len);
    f->putchar(0);
    f->put<ushort>(0);
    vector<char> extras;
    game::writegamedata(extras);
    int extralen = min(extras.length(), 0xFFFF);
    f->put<ushort>(ushort(extralen));
    f->write(extras.getbuf(), extralen);
}

static void savetexmru(stream *f)
{
    f->put<ushort>(ushort(texmru.length()));
    loopv(texmru) f->put<ushort>(texmru[i]);
}

static void saveheader(stream *f, bool nolms, int numvslots)
{
    octaheader hdr;
    memcpy(hdr.magic, "OCTA", 4);
    hdr.version = MAPVERSION;
    hdr.headersize = OCTAHEADER_SIZE;
    hdr.worldsize = worldsize;
    hdr.numents = 0;
    hdr.numpvs = nolms ? 0 : getnumviewcells();
    hdr.lightmaps = nolms ? 0 : lightmaps.length();
    hdr.blendmap = shouldsaveblendmap() ? 1 : 0;
    hdr.numvars = countmapvars();
    hdr.numvslots = numvslots;
    f->write(&hdr, sizeof(hdr));
}

static void writemapsections(stream *f, bool nolms)
{
    int numvslots = vslots.length();
    if(!nolms && !multiplayer(false))
    {
        numvslots = compactvslots();
        allchanged(false);
    }
    renderprogress(0, "saving map...");
    saveheader(f, nolms, numvslots);
    savemapvars(f);
    savegamedata(f);
    savetexmru(f);
    savevslots(f, numvslots);
    savec(worldroot, f, nolms);
    if(!nolms)
    {
        savelightmaps(f);
        if(getnumviewcells() > 0) savepvs(f);
    }
    if(shouldsaveblendmap()) saveblendmap(f);
}

void writemapdata(stream *f, bool nolms)
{
    mapbuffer buffered(f, true);
    writemapsections(&buffered, nolms);
    buffered.close();
}

// The file under the gzip stream of a save: remembers whether any write,
// or closing, failed.
struct checkedfile : stream
{
    FILE *file;
    bool failed;

    checkedfile(const char *name) : file(platform::openfile(name, "wb")), failed(!file) {}
    ~checkedfile() { close(); }

    void close() override
    {
        if(file && fclose(file)) failed = true;
        file = nullptr;
    }
    bool end() override { return !file; }
    int write(const void *buf, int len) override
    {
        int n = file ? int(fwrite(buf, 1, len, file)) : 0;
        if(n != len) failed = true;
        return n;
    }
};

// Level-9 deflate of a large map takes seconds on one core, so the map is
// compressed on as many threads as the machine runs, at most savethreads
// (1: on the saving thread alone). The file is the same for any count.
VAR(savethreads, 1, 64, 64);

// Writes the map into tmpname; false (the file removed) when anything failed.
static bool writemapfile(const char *tmpname, bool nolms)
{
    checkedfile file(tmpname);
    stream *f = file.failed ? nullptr : opengzblockwriter(&file, 9, min(int(savethreads), hardwarethreads()));
    bool written = f != nullptr;
    if(written)
    {
        writemapdata(f, nolms);
        f->close();
        written = !f->failed();
        delete f;
    }
    file.close();
    bool ok = written && !file.failed;
    if(!ok) platform::removefile(tmpname);
    return ok;
}

// The complete new file takes the map's place in one rename, so that the
// map's name holds the old file or the new one at every moment; the old one
// is kept under the backup's name as well before.
static bool replacemap(const char *tmpname, const char *target)
{
    if(savebak)
    {
        backup(ogzname, bakname);
        if(savebak == 2) prunemapbackups(target);
    }
    if(platform::renamefile(tmpname, target)) return true;
    platform::removefile(tmpname);
    return false;
}

bool save_world(const char *mname, bool nolms)
{
    if(!mname || !*mname) mname = game::getclientmap();
    if(!mname || !*mname) mname = "untitled";
    if(!validmapname(mname))
    {
        conoutf(CON_ERROR, "map name %s is not valid", mname);
        return false;
    }
    setmapfilenames(mname);
    string target, tmpname;
    copystring(target, findfile(ogzname, "wb"));
    // Names that do not fit are refused rather than cut: a cut temporary
    // name could be the map itself.
    bool named = target[0] && strlen(target) + strlen(".tmp") < sizeof(tmpname);
    if(named)
    {
        formatstring(tmpname)("%s.tmp", target);
        removestalesaves(target);
    }
    if(!named || !writemapfile(tmpname, nolms) || !replacemap(tmpname, target))
    {
        conoutf(CON_WARN, "could not write map to %s", ogzname);
        return false;
    }
    conoutf("wrote map file %s", ogzname);
    return true;
}

uint getmapcrc() { return 0; }

// ---------------------------------------------------------------------------
// Reading the header

static bool validworldsize(int size)
{
    return size >= 1 << MINMAPSCALE && size <= 1 << MAXMAPSCALE && !(size & (size - 1));
}

static bool validcounts(const octaheader &hdr)
{
    return hdr.numpvs >= 0 && hdr.lightmaps >= 0 && hdr.lightmaps <= MAXLIGHTMAPS &&
           hdr.numvars >= 0 && hdr.numvslots >= 0 && hdr.numvslots <= MAXMAPVSLOTS;
}

static const int COMMONHEADER_SIZE = sizeof(mapheadercommon);

static bool readheaderrest(stream *f, octaheader &hdr, compatheader &chdr)
{
    static_cast<mapheadercommon &>(hdr) = chdr;
    if(chdr.version <= 28)
    {
        int rest = COMPATHEADER_SIZE - COMMONHEADER_SIZE;
        if(f->read((char *)&chdr + COMMONHEADER_SIZE, rest) != rest) return false;
        hdr.blendmap = chdr.blendmap;
        hdr.numvars = hdr.numvslots = 0;
        return true;
    }
    int rest = (chdr.version <= 29 ? 2 : 3) * 4;
    if(f->read((char *)&hdr + COMMONHEADER_SIZE, rest) != rest) return false;
    if(chdr.version <= 29) hdr.numvslots = 0;
    return true;
}

bool readmapheader(stream *f, const char *filename, octaheader &hdr, compatheader &chdr)
{
    memset(&hdr, 0, sizeof(hdr));
    memset(&chdr, 0, sizeof(chdr));
    bool ok = f->read(&chdr, COMMONHEADER_SIZE) == COMMONHEADER_SIZE && !memcmp(chdr.magic, "OCTA", 4) &&
              chdr.worldsize > 0 && chdr.numents >= 0;
    if(ok && chdr.version > MAPVERSION)
    {
        conoutf(CON_ERROR, "map %s requires a newer version of Drovik 2: Mekelbrand", filename);
        return false;
    }
    ok = ok && chdr.version >= 1 && validworldsize(chdr.worldsize) && readheaderrest(f, hdr, chdr) && validcounts(hdr);
    if(!ok) conoutf(CON_ERROR, "map %s has malformatted header", filename);
    return ok;
}

// ---------------------------------------------------------------------------
// Reading the body

static void setworldsizevars(int size)
{
    int scale = 0;
    while((1 << scale) < size) scale++;
    setworldscale(max(scale, 1));
}

// The most bytes of a section that the header's counts allow: a variable
// is a type, a name and a value the loader keeps at most MAXSTRLEN bytes
// of; the game data and the recent textures have 16-bit lengths; entities
// and lightmap pages have fixed sizes.
static const long long VARENTRY_MAX = 1 + 2 * (2 + MAXSTRLEN);
static const long long GAMEDATA_MAX = 1 + 256 + 2 + 2 + 0xFFFF;
static const long long TEXMRU_MAX = 2 + 2 * 0xFFFF;
static const long long LIGHTMAP_MAX = 1 + 4 + LM_PACKW * LM_PACKH * 4;
// The octree, the variant slots, the visibility data and the blend map
// carry no count that bounds them; they end where their own data does.
static const long long UNBOUNDED = LLONG_MAX;

static bool loadgamedata(stream *f, const octaheader &hdr, int &extrasize)
{
    extrasize = 0;
    char gametype[257] = "fps";
    vector<uchar> extras;
    if(hdr.version >= 16)
    {
        int len = f->getchar();
        if(len < 0 || f->read(gametype, len + 1) != len + 1) return false;
        gametype[len] = '\0';
        ushort eif, extralen;
        if(!getushort(f, eif) || !getushort(f, extralen) || !getbytes(f, extras, extralen)) return false;
        extrasize = eif;
    }
    if(strcmp(gametype, game::gameident()))
    {
        conoutf(CON_WARN, "WARNING: loading map from %s game, ignoring entities except for lights/mapmodels", gametype);
        return true;
    }
    if(hdr.version >= 16)
    {
        vector<char> data;
        data.put((const char *)extras.getbuf(), extras.length());
        game::readgamedata(data);
    }
    return true;
}

// Entries that name no variant slot of the map are dropped and counted.
static bool loadtexmru(stream *f, const octaheader &hdr, int &dropped)
{
    texmru.shrink(0);
    dropped = 0;
    auto addmru = [&](int index)
    {
        if(hdr.numvslots > 0 && index >= hdr.numvslots) dropped++;
        else texmru.add(ushort(index));
    };
    if(hdr.version <= 13)
    {
        uchar oldmru[256];
        if(f->read(oldmru, sizeof(oldmru)) != (int)sizeof(oldmru)) return false;
        loopi(256) addmru(oldmru[i]);
        return true;
    }
    ushort count;
    if(!getushort(f, count)) return false;
    loopi(count)
    {
        ushort index;
        if(!getushort(f, index)) return false;
        addmru(index);
    }
    return true;
}

static void loadingscreen(const char *mname)
{
    Texture *mapshot = textureload(picname, 3, true, false);
    renderbackground("loading...", mapshot, mname, game::getmapinfo(), false, false);
}

static bool loadoctree(stream *f, const char *filename, const octaheader &hdr)
{
    renderprogress(0, "loading octree...");
    octreeinfo info = { hdr.version, hdr.numvslots, hdr.version >= 7 ? hdr.lightmaps : 0, 0, 0 };
    cube *root = loadchildren(f, worldsize >> 1, info);
    if(!root) return false;
    freeocta(worldroot);
    worldroot = root;
    if(info.badtextures) conoutf(CON_WARN, "map %s: %d faces name a variant slot that does not exist", filename, info.badtextures);
    if(info.badlmids) conoutf(CON_WARN, "map %s: %d surfaces name a lightmap that does not exist or lie outside it", filename,
                              info.badlmids);
    if(hdr.version <= 11) swapXZ(worldroot);
    if(hdr.version <= 8) converttovectorworld();
    if(hdr.version <= 25 && worldsize > MAXLEAFSIZE) fixoversizedcubes(worldroot, worldsize >> 1);
    renderprogress(0, "validating...");
    validatec(worldroot, worldsize >> 1);
    return true;
}

// What follows the octree only matters for drawing. A section cut short
// keeps what arrived complete and ends the reading.
static void loadrendersections(mapbudget *f, const char *filename, const octaheader &hdr)
{
    if(hdr.version < 7) return;
    f->begin("lightmap", hdr.lightmaps * LIGHTMAP_MAX);
    bool lit = loadlightmaps(f, hdr.version, hdr.lightmaps);
    f->begin("visibility and blend map", UNBOUNDED);
    if(!lit)
    {
        conoutf(CON_WARN, "map %s: lightmaps cut short, %d of %d kept", filename, lightmaps.length(), hdr.lightmaps);
        clamplightmapids(worldroot, lightmaps.length());
        return;
    }
    if(hdr.version >= 25 && hdr.numpvs > 0)
    {
        int pvsresult = loadpvs(f, hdr.numpvs);
        if(pvsresult != PVS_LOADED) conoutf(CON_WARN, "map %s: visibility data is malformed and was dropped", filename);
        if(pvsresult == PVS_LOST) return;
    }
    if(hdr.version >= 28 && hdr.blendmap && !loadblendmap(f, hdr.blendmap))
        conoutf(CON_WARN, "map %s: blend map is malformed or cut short", filename);
}

// Everything up to the octree, which can only be found once all of it was
// read: false when any of it is cut short or malformed.
static bool loadpreamble(mapbudget *f, const char *filename, const octaheader &hdr)
{
    renderprogress(0, "loading vars...");
    // No map sets more variables than the program has for maps to set.
    f->begin("variables", min(hdr.numvars, int(MAXMAPVARS)) * VARENTRY_MAX);
    if(!loadmapvars(f, hdr.numvars)) return false;
    int extrasize, droppedmru;
    f->begin("game data", GAMEDATA_MAX);
    if(!loadgamedata(f, hdr, extrasize)) return false;
    f->begin("recent textures", TEXMRU_MAX);
    if(!loadtexmru(f, hdr, droppedmru)) return false;
    if(droppedmru) conoutf(CON_WARN, "map %s: %d recent textures name a variant slot that does not exist", filename, droppedmru);
    renderprogress(0, "loading entities...");
    f->begin("entities", hdr.numents * (long long)(sizeof(entity) + extrasize));
    if(!loadmapentities(f, hdr.version, hdr.numents, extrasize)) return false;
    renderprogress(0, "loading slots...");
    f->begin("variant slots", UNBOUNDED);
    return loadvslots(f, hdr.numvslots, filename);
}

static bool failload(const char *filename, const char *what)
{
    conoutf(CON_ERROR, "map %s %s and was not loaded", filename, what);
    emptymap(0, true, nullptr, false);
    return false;
}

static bool readmapsections(mapbudget *f, const char *filename, const char *mname, const octaheader &hdr, const compatheader &chdr,
                            bool drawing)
{
    resetmap();
    loadingscreen(mname);
    setmapversion(hdr.version);
    if(hdr.version <= 28)
    {
        if(hdr.version <= 20) conoutf(CON_WARN, "loading older / less efficient map format, may benefit from \"calclight\", then \"savecurrentmap\"");
        applycompatheader(chdr);
    }
    renderprogress(0, "clearing world...");
    // Variable callbacks may look at the world while the rest is read, so
    // an empty one stands in until the octree arrives.
    freeocta(worldroot);
    worldroot = newcubes(F_EMPTY, MAT_AIR);
    setworldsizevars(hdr.worldsize);
    if(!loadpreamble(f, filename, hdr)) return failload(filename, "is cut short or damaged");
    if(!loadoctree(f, filename, hdr)) return failload(filename, "has a corrupt octree");
    if(drawing) loadrendersections(f, filename, hdr);
    return true;
}

// Reads what is left (the sections the server does not draw), so that the
// stream sees its end and can judge its trailer. Those sections carry no
// count that bounds them.
static void readtoend(mapbudget *f)
{
    f->begin("remaining", UNBOUNDED);
    uchar discard[4096];
    while(f->read(discard, sizeof(discard)) > 0);
}

bool readmapbody(stream *f, const char *filename, const char *mname, const octaheader &hdr, const compatheader &chdr, bool drawing)
{
    mapbuffer buffered(f, false);
    mapbudget budgeted(&buffered, filename);
    if(!readmapsections(&budgeted, filename, mname, hdr, chdr, drawing)) return false;
    // A stream whose check value or length does not match, or that was cut
    // short, gave data that cannot be trusted, however well it parsed.
    readtoend(&budgeted);
    if(f->failed()) return failload(filename, "is damaged (its check value or length does not match)");
    return true;
}

// ---------------------------------------------------------------------------
// The two load steps

// The server draws nothing, so it skips what follows the octree.
#ifdef CLIENT
static const bool LOADSDRAWING = true;
#else
static const bool LOADSDRAWING = false;
#endif

// What the first step keeps for the second.
static octaheader *loadedheader = nullptr;
static char *loadedmname = nullptr, *loadedcname = nullptr;

static void keepload(const char *mname, const char *cname, const octaheader &hdr)
{
    DELETEA(loadedmname);
    DELETEA(loadedcname);
    DELETEP(loadedheader);
    loadedmname = newstring(mname);
    if(cname) loadedcname = newstring(cname);
    loadedheader = new octaheader(hdr);
}

static void abandonload()
{
    world::loading = false;
    DELETEP(loadedheader);
}

stream *openmapfile(const char *filename, octaheader &hdr, compatheader &chdr)
{
    stream *f = opengzfile(filename, "rb");
    if(!f)
    {
        conoutf(CON_ERROR, "could not read map %s", filename);
        return nullptr;
    }
    if(readmapheader(f, filename, hdr, chdr)) return f;
    delete f;
    return nullptr;
}

bool load_world(const char *mname, const char *cname)
{
    const char *badname = !validmapname(mname) ? mname : cname && !validmapname(cname) ? cname : nullptr;
    if(!mname || badname)
    {
        conoutf(CON_ERROR, "map name %s is not valid", badname ? badname : "");
        return false;
    }
    setmapfilenames(mname, cname);
    octaheader hdr;
    compatheader chdr;
    stream *f = openmapfile(ogzname, hdr, chdr);
    if(!f) return false;
    world::loading = true;
    LogicSystem::init();
    keepload(mname, cname, hdr);
    bool loaded = readmapbody(f, ogzname, mname, hdr, chdr, LOADSDRAWING);
    delete f;
    if(!loaded)
    {
        abandonload();
        return false;
    }
    gui::clearmainmenu();
    runmapsettings(true);
#ifdef CLIENT
    renderprogress(0, "requesting entities...");
    logger::log(logger::DEBUG, "Requesting active entities...\r\n");
    MessageSystem::send_ActiveEntitiesRequest(ClientSystem::currScenarioCode);
    return true;
#else
    logger::log(logger::DEBUG, "Finishing loading of the world...\r\n");
    return finish_load_world();
#endif
}

static void announceready()
{
#ifdef SERVER
    defformatstring(ready)("%sSERVER_READY", homedir);
    tools::fempty(ready);
#endif
}

bool finish_load_world()
{
    renderprogress(0, "finalizing world...");
    if(loadedheader && loadedheader->version <= 25) fixlightmapnormals();
    loadprogress = 0;
    game::preload();
    flushpreloadedmodels(true);
    entitiesinoctanodes();
    attachentities();
    initlights();
    allchanged(true);
    startmap(loadedcname ? loadedcname : loadedmname);
    logger::log(logger::DEBUG, "load_world complete.\r\n");
    abandonload();
    printf("\r\n\r\n[[MAP LOADING]] - Success.\r\n");
    fflush(stdout);
    announceready();
    return true;
}
