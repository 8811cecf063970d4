// The settings that wait for a graphics or sound reset: each is listed
// once, the scripts are asked to show the list (the apply dialog), and
// applying it queues the resets for the next update.
#include "cube.h"
#include "scriptcall.h"
#include "uibuild.h"
#include "uiframe.h"
#include "ui.h"
#include "uitree.h"
#include "video.h"

namespace
{
    struct change
    {
        int type;     // CHANGE_GFX and CHANGE_SOUND bits
        char *desc;   // owned: callers' texts need not outlive the entry
    };

    // The list frees its texts when the program ends.
    struct changelist : vector<change>
    {
        ~changelist() { loopv(*this) delete[] (*this)[i].desc; }
    };

    changelist needsapply;
}

void addchange(const char *desc, int type)
{
    if(!desc) return;
    logger::log(logger::DEBUG, "pending change: %s\n", desc);
    if(!gui::applydialog) return;
    loopv(needsapply) if(!strcmp(needsapply[i].desc, desc)) return;
    needsapply.add(change { type, newstring(desc) });
    // A setting changed in the middle of a tree walk (a slider's variable)
    // shows the dialog at the next update.
    if(gui::treebusy()) gui::runlater(GUI, "show_changes");
    else scriptcall(GUI, "show_changes", lua::onbehalf::program).run(0);
}

void clearchanges(int type)
{
    loopvrev(needsapply)
    {
        change &c = needsapply[i];
        c.type &= ~type;
        if(c.type) continue;
        delete[] c.desc;
        needsapply.remove(i);
    }
}

namespace gui
{
    int numchanges()
    {
        return needsapply.length();
    }

    const char *changedesc(int i)
    {
        return needsapply.inrange(i) ? needsapply[i].desc : nullptr;
    }

    void applychanges()
    {
        int types = 0;
        loopv(needsapply) types |= needsapply[i].type;
        if(types & CHANGE_GFX) runlater("engine", "resetgl");
        if(types & CHANGE_SOUND) runlater("sound", "reset");
    }
}
