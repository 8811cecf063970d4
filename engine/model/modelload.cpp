// The format-independent steps of loading a model: its script, the check
// of what the script built, and the adjustments every loaded model gets.
#include "modelloader.h"
#include "kx_lua.h"

namespace modelload
{
    bool runscript(const char *script)
    {
        if(!lua::engine.hashandle()) return false;
        string name;
        copystring(name, script);
        path(name);
        // The script is read where any data file is: the home directory,
        // the packages, then the working directory.
        const char *found = findfile(name, "r");
        if(!fileexists(found, "r")) return false;
        copystring(name, found);
        var::persistvars = false;
        bool ran = lua::engine.execf_discard(name, false);
        var::persistvars = true;
        return ran;
    }

    bool partscomplete(animmodel *m)
    {
        loopv(m->parts) if(!m->parts[i]->meshes) return false;
        return true;
    }

    void discardparts(animmodel *m)
    {
        while(m->parts.length()) delete m->parts.pop();
    }

    void finish(animmodel *m, bool mirrortranslate)
    {
        m->scale *= 0.25f;
        if(mirrortranslate) m->translate.y = -m->translate.y;
        if(m->parts.length()) m->parts[0]->translate = m->translate;
        loopv(m->parts)
        {
            animmodel::part *p = m->parts[i];
            if(m->skeletal())
            {
                skelmodel::skelpart *sp = (skelmodel::skelpart *)p;
                sp->endanimparts();
                if(sp->meshes) sp->skelgroup()->skel->optimize();
            }
            if(p->meshes) p->meshes->shared++;
        }
        m->preloadshaders();
        m->loaded = true;
    }

    const char *lastname(const char *name)
    {
        const char *last = name;
        for(const char *c = name; *c; c++) if(*c == '/' || *c == '\\') last = c + 1;
        return last;
    }
}
