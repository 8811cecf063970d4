// What the four model formats share in loading: the statics of the format
// being loaded (its model and directory, for the skeletal ones the bone
// adjustments), and the load sequence that runs a model's script or falls
// back to its default files.
#ifndef KORVEX_MODELLOADER_H
#define KORVEX_MODELLOADER_H

#include "animmodel.h"
#include "skelmodel.h"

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
};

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
