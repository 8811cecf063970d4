// What the four model formats share in loading: the statics of the format
// being loaded (its model and directory, for the skeletal ones the bone
// adjustments), and the load sequence that runs a model's script or falls
// back to its default files.
#ifndef KORVEX_MODELLOADER_H
#define KORVEX_MODELLOADER_H

#include "animmodel.h"
#include "modeltex.h"
#include "skelmodel.h"

// The steps of a load that do not depend on the format (modelload.cpp).
namespace modelload
{
    // Runs the model's script with the variables it makes kept out of the
    // configuration; true when it ran.
    bool runscript(const char *script);
    // After a script that built parts: every part has its mesh group.
    bool partscomplete(animmodel *m);
    // The parts a failed script left are discarded before the defaults.
    void discardparts(animmodel *m);
    // The adjustments after loading: the scale, the translation (whose y is
    // mirrored for OBJ) into the first part, the parts' mask and skeleton
    // preparation and use counts, the shaders; the model is loaded.
    void finish(animmodel *m, bool mirrortranslate);
    // The last component of a model name (after its last '/' or '\').
    const char *lastname(const char *name);
}

template<class MDL> struct modelloader
{
    static inline MDL *loading = nullptr;
    static inline string dir = "";
};

template<class MDL> struct vertloader : modelloader<MDL> {};

template<class MDL> struct skelloader : modelloader<MDL>
{
    static inline vector<skeladjustment> adjustments;

    // The adjustment of a bone, or null.
    static const skeladjustment *adjustment(int bone)
    {
        return adjustments.inrange(bone) ? &adjustments[bone] : nullptr;
    }

    // A new part of m, unbent by pitch, its adjustments not given yet.
    static skelmodel::skelpart *newpart(MDL *m)
    {
        skelmodel::skelpart *p = new skelmodel::skelpart(m, m->parts.length());
        m->parts.add(p);
        p->pitchscale = p->pitchoffset = p->pitchmin = p->pitchmax = 0;
        adjustments.shrink(0);
        return p;
    }

    // The default part: data/models/NAME/LAST.ext read (or shared) with
    // args, with its animation parts begun and the default skins; null when
    // the file gives no mesh group.
    static skelmodel::skelpart *defaultpart(MDL *m, const char *ext, const meshargs &args)
    {
        skelmodel::skelpart *p = newpart(m);
        defformatstring(filename)("data/models/%s/%s.%s", m->name(), modelload::lastname(m->name()), ext);
        p->meshes = m->sharemeshes(path(filename), args);
        if(!p->meshes) return nullptr;
        p->initanimparts();
        p->initskins(modelnotexture(), modelnotexture());
        return p;
    }

    // A mesh group of kind G for the file name, sharing the skeleton args
    // names, filled by read(group); null when read fails.
    template<class G, class F> static animmodel::meshgroup *readgroup(const char *name, const meshargs &args, F read)
    {
        G *group = new G;
        group->shareskeleton(args.skel);
        group->name = newstring(name);
        if(read(*group)) return group;
        delete group;
        return nullptr;
    }
};

// The load sequence of every format: the script, else the default files.
template<class MDL> bool loadformatmodel(MDL *m)
{
    if(m->loaded) return true;
    formatstring(modelloader<MDL>::dir)("data/models/%s", m->name());
    defformatstring(script)("data/models/%s/%s.lua", m->name(), MDL::formatname());
    modelloader<MDL>::loading = m;
    bool ran = modelload::runscript(script);
    if(ran && m->parts.length())
    {
        modelloader<MDL>::loading = nullptr;
        if(!modelload::partscomplete(m)) return false;
    }
    else
    {
        modelload::discardparts(m);
        bool ok = m->loaddefaultparts();
        modelloader<MDL>::loading = nullptr;
        if(!ok) return false;
    }
    modelload::finish(m, MDL::MIRRORTRANSLATE);
    return true;
}

#endif
