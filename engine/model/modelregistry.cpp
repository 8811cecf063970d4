// The model registry: every model loaded once and found by name, the
// map-model slots, the models queued for the next map, and their release.
#include "modelregistry.h"
#include "modelbatch.h"
#include "models.h"
#include "cube.h"
#include "lighting.h"
#include "logicentity.h"
#include "gameprotocol.h"
#include "renderdata.h"
#ifdef CLIENT
#include "startup.h"
#endif

#include <cctype>

model *loadingmodel = nullptr;

namespace
{
    enum { NUMMODELTYPES = 4, MAXMODELNAME = 128 };

    modelmaker modeltypes[NUMMODELTYPES] = { nullptr, nullptr, nullptr, nullptr };

    hashtable<const char *, model *> &mdllookup()
    {
        static hashtable<const char *, model *> *table = new hashtable<const char *, model *>(1024);
        return *table;
    }

    vector<mapmodelinfo> mapmodels;
    // The names queued for the next load; whatever is left in it goes
    // with the program.
    struct namequeue : vector<char *>
    {
        ~namequeue() { deletearrays(); }
    };
    namequeue preloadmodels;

    // A refused name is reported the first time only: draws ask every frame.
    // Names are kept cut to the longest a model may have, and looked up so.
    void refusename(const char *name)
    {
        static hashset<const char *> *reported = new hashset<const char *>(64);
        char cut[MAXMODELNAME + 1];
        copystring(cut, name, sizeof(cut));
        if(reported->numelems >= 256 || reported->access(cut)) return;
        (*reported)[newstring(cut)];
        conoutf(CON_ERROR, "model name refused: %s", cut);
    }

    // Names no loader took. Draws ask for a model every frame, and each try
    // read its files again and printed the refusal again: a refused name is
    // tried again only once it is reloaded or cleared, or a map loads. The
    // table holds its own copies of the names, at most MAXFAILED of them.
    enum { MAXFAILED = 1024 };

    hashtable<const char *, char *> &failedmodels()
    {
        static hashtable<const char *, char *> *table = new hashtable<const char *, char *>(64);
        return *table;
    }

    void rememberfailed(const char *name)
    {
        if(failedmodels().numelems >= MAXFAILED) return;
        char *copy = newstring(name);
        failedmodels()[copy] = copy;
    }

    void forgetfailed(const char *name)
    {
        char **found = failedmodels().access(name);
        if(!found) return;
        char *copy = *found;
        failedmodels().remove(name);
        delete[] copy;
    }

    void forgetallfailed()
    {
        enumerate(failedmodels(), char *, copy, delete[] copy);
        failedmodels().clear();
    }

    model *tryloaders(const char *name)
    {
        loopi(NUMMODELTYPES)
        {
            if(!modeltypes[i]) continue;
            model *m = modeltypes[i](name);
            loadingmodel = m;
            bool loaded = m->load();
            loadingmodel = nullptr;
            if(loaded) return m;
            delete m;
        }
        return nullptr;
    }
}

int addmodeltype(int type, modelmaker make)
{
    if(type >= 0 && type < NUMMODELTYPES) modeltypes[type] = make;
    return type;
}

bool validmodelname(const char *name)
{
    if(!name || !*name || *name == '/' || strlen(name) > MAXMODELNAME) return false;
    for(const char *c = name; *c; c++)
        if(!isalnum(uchar(*c)) && *c != '_' && *c != '-' && *c != '/') return false;
    return true;
}

void eachmodel(void (*f)(model *m))
{
    enumerate(mdllookup(), model *, m, f(m));
}

model *loadmodel(const char *name, int i, bool msg)
{
    if(!name)
    {
        if(!mapmodels.inrange(i)) return nullptr;
        mapmodelinfo &mmi = mapmodels[i];
        if(mmi.m) return mmi.m;
        name = mmi.name;
    }
    model **found = mdllookup().access(name);
    model *m = found ? *found : nullptr;
    if(!m)
    {
        if(lightmapping > 1 || failedmodels().access(name)) return nullptr;
        if(!validmodelname(name))
        {
            refusename(name);
            return nullptr;
        }
        if(msg)
        {
            defformatstring(caption)("data/models/%s", name);
            renderprogress(loadprogress, caption);
        }
        m = tryloaders(name);
        if(!m)
        {
            rememberfailed(name);
            return nullptr;
        }
        mdllookup()[m->name()] = m;
    }
    if(mapmodels.inrange(i) && !mapmodels[i].m) mapmodels[i].m = m;
    return m;
}

void mmodel(const char *name)
{
    mapmodelinfo &mmi = mapmodels.add();
    copystring(mmi.name, name ? name : "");
    mmi.m = nullptr;
}

// Outside a map's configuration the slots change only for an editor; the
// server program has no editing of its own.
static bool mayresetslots()
{
    if(var::overridevars) return true;
#ifdef CLIENT
    return game::allowedittoggle();
#else
    return false;
#endif
}

void mapmodelreset(int n)
{
    if(!mayresetslots()) return;
    mapmodels.shrink(clamp(n, 0, mapmodels.length()));
}

int nummapmodels() { return mapmodels.length(); }

void preloadmodel(const char *name)
{
    if(!name || mdllookup().access(name)) return;
    // Only a name that could load takes a place in the queue.
    if(!validmodelname(name))
    {
        refusename(name);
        return;
    }
    preloadmodels.add(newstring(name));
}

void flushpreloadedmodels(bool msg)
{
    // The map's models are read afresh: their files may have changed.
    forgetallfailed();
    loopv(preloadmodels)
    {
        loadprogress = float(i + 1) / preloadmodels.length();
        loadmodel(preloadmodels[i], -1, msg);
    }
    preloadmodels.deletearrays();
    loadprogress = 0;
}

void cleanupmodels()
{
    enumerate(mdllookup(), model *, m, m->cleanup());
}

void clear_mdls()
{
    enumerate(mdllookup(), model *, m, delete m);
    mdllookup().clear();
    forgetallfailed();
    loopv(mapmodels) mapmodels[i].m = nullptr;
    clearmodelbatches();
}

void retrymodel(const char *name)
{
    if(name) forgetfailed(name);
}

void clearmodel(const char *name)
{
    retrymodel(name);
    model **found = name ? mdllookup().access(name) : nullptr;
    if(!found)
    {
        conoutf("model %s is not loaded", name ? name : "");
        return;
    }
    model *m = *found;
    loopv(mapmodels) if(mapmodels[i].m == m) mapmodels[i].m = nullptr;
    // The logic entities hold it too: none may keep a pointer to it.
    LogicSystem::forgetmodel(m);
    mdllookup().remove(name);
    m->cleanup();
    string cleared;
    copystring(cleared, m->name());
    delete m;
    conoutf("cleared model %s", cleared);
}

void preloadmodelshaders()
{
#ifdef CLIENT
    if(initing) return;
#endif
    enumerate(mdllookup(), model *, m, m->preloadshaders());
}
