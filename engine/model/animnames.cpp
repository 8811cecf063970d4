// The names of the animations and the patterns that choose them.
#include "models.h"
#include "cube.h"

#include <cctype>

// The position of a name is the animation number that findanims reports, so reordering the names
// changes what patterns select.
const char *const animnames[NUMANIMS] =
{
    "dead", "dying", "idle", "forward", "backward", "left", "right",
    "hold1", "hold2", "hold3", "hold4", "hold5", "hold6", "hold7",
    "attack1", "attack2", "attack3", "attack4", "attack5", "attack6", "attack7",
    "pain", "jump", "sink", "swim", "edit", "lag", "taunt", "win", "lose",
    "gun idle", "gun shoot", "vwep idle", "vwep shoot", "shield", "powerup",
    "mapmodel", "trigger",
};

// One alternative, from p up to its '|' or the end, against the whole name.
static bool matchalternative(const char *s, const char *&p)
{
    // After a mismatch the loop still walks p to the '|' or the end, where matchanim expects it
    // for the next alternative.
    bool ok = true;
    for(; *p && *p != '|'; p++)
    {
        if(!ok) continue;
        if(*p == '*')
        {
            // A '*' takes the whole rest of a word and at least one character: "attack*" matches
            // "attack3" but not "attack".
            if(!*s || isspace(uchar(*s))) { ok = false; continue; }
            do s++; while(*s && !isspace(uchar(*s)));
        }
        else if(*s == *p) s++;
        else ok = false;
    }
    return ok && !*s;
}

bool matchanim(const char *name, const char *pattern)
{
    if(!name || !pattern) return false;
    for(const char *p = pattern;; p++)
    {
        if(matchalternative(name, p)) return true;
        if(!*p) return false;
    }
}

void findanims(const char *pattern, vector<int> &anims)
{
    loopi(NUMANIMS) if(matchanim(animnames[i], pattern)) anims.add(i);
    loopi(128)
    {
        // Plain numbers match as text, so "12" adds 12. Nothing removes duplicates: "*" adds 2 for
        // "idle" and again for "2".
        defformatstring(num)("%d", i);
        if(matchanim(num, pattern)) anims.add(i);
    }
}
