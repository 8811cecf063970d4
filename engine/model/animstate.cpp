// The choice of animation for a draw: the variant of an animation list that
// an anim word and its times pick, the two frames and the blend between
// them, and the smooth blend from the animation an entity showed before,
// kept in the entity's blend records.
#include "animmodel.h"

// Length of a blend in milliseconds, and the longest gap since an entity was last drawn over which
// its blend record is still continued. At 0 a switch shows at once.
VARP(animationinterpolationtime, 0, 150, 1000);

// Example: frame 10, range 4, speed 100 and 350 ms gone give 3.5 frames, so t is 0.5. Looping, fr1
// is 13 and fr2 wraps to 10; otherwise both stay on 13.
void animmodel::animpos::setframes(const animinfo &info)
{
    anim = info.anim;
    // An empty range has to leave here, because the loop branch below takes a remainder by it.
    if(info.range < 1)
    {
        fr1 = fr2 = info.frame;
        t = 0;
        return;
    }
    // The speed is milliseconds per frame and divides the time, so zero and negative values must
    // not get past this test. The 0 is still an offset that the branches below turn into a real
    // frame.
    if(info.range < 2 || !(info.speed > 0))
    {
        fr1 = 0;
        t = 0;
    }
    else
    {
        // A time before the start (a base time in the future) shows the
        // first frame.
        double time = info.anim & ANIM_SETTIME ? double(info.basetime) : double(lastmillis) - double(info.basetime);
        if(time < 0) time = 0;
        double frames = time / info.speed;
        // The cap keeps the conversion to int in range however long the animation has run.
        if(frames > 1e9) frames = 1e9;
        fr1 = int(frames);
        t = float(frames - fr1);
    }
    if(info.anim & ANIM_LOOP)
    {
        fr1 = fr1 % info.range + info.frame;
        fr2 = fr1 + 1;
        if(fr2 >= info.frame + info.range) fr2 = info.frame;
    }
    else
    {
        fr1 = min(fr1, info.range - 1) + info.frame;
        fr2 = min(fr1 + 1, info.frame + info.range - 1);
    }
    if(info.anim & ANIM_REVERSE)
    {
        // Mirrors both frames inside the range: with frames 10 to 13, 12 becomes 11.
        fr1 = (info.frame + info.range - 1) - (fr1 - info.frame);
        fr2 = (info.frame + info.range - 1) - (fr2 - info.frame);
    }
}

// What tells two animation choices apart for blending: the frames, the
// speed, the direction and time bits, and the start unless it is the time.
static bool sameanim(const animinfo &a, const animinfo &b)
{
    return a.frame == b.frame && a.range == b.range && a.speed == b.speed &&
           (a.anim & (ANIM_DIR | ANIM_SETTIME)) == (b.anim & (ANIM_DIR | ANIM_SETTIME)) &&
           (a.anim & ANIM_SETTIME || a.basetime == b.basetime);
}

static void resetinterp(animinterpinfo &ai, const animinfo &info)
{
    // Both sides get the same animation and the switch is dated two blend times back, so
    // calcanimstates sees a finished blend.
    ai.cur = ai.prev = info;
    ai.lastswitch = lastmillis - 2 * animationinterpolationtime;
}

static void updateinterp(animinterpinfo &ai, const animinfo &info, void *owner, dynent *d, bool ragdolled)
{
    if(ragdolled)
    {
        // A range of 0 stops calcanimstates from blending, and the negative switch time makes the
        // first call after the ragdoll reset the record instead of continuing it.
        ai.prev.range = ai.cur.range = 0;
        ai.lastswitch = -1;
    }
    else if(ai.lastmodel == owner && ai.lastswitch >= 0 && lastmillis - d->lastrendered <= animationinterpolationtime)
    {
        if(!sameanim(ai.cur, info))
        {
            // A switch in the first half of a blend keeps the older prev, which still outweighs
            // cur. With 150 ms, a switch after 60 ms keeps it and one after 90 ms replaces it.
            if(lastmillis - ai.lastswitch > animationinterpolationtime / 2) ai.prev = ai.cur;
            ai.cur = info;
            ai.lastswitch = lastmillis;
        }
        else if(info.anim & ANIM_SETTIME) ai.cur.basetime = info.basetime;
    }
    else resetinterp(ai, info);
    ai.lastmodel = owner;
}

bool animmodel::part::calcanim(int animpart, int anim, int basetime, int basetime2, dynent *d, int interp, animinfo &info)
{
    // Seeding from the entity's address keeps its choice of variant the same from draw to draw
    // while the base time stays the same.
    uint varseed = uint(size_t(d));
    info.anim = anim;
    info.basetime = basetime;
    info.varseed = varseed;
    info.speed = anim & ANIM_SETSPEED ? float(basetime2) : 100.0f;
    if((anim & ANIM_INDEX) == ANIM_ALL)
    {
        info.frame = 0;
        info.range = meshes->totalframes();
    }
    else
    {
        const animspec *chosen = nullptr;
        if(vector<animspec> *primary = animlist(animpart, anim & ANIM_INDEX, false))
        {
            // Example: seed 1003, base time 4 and three variants give 1007 % 3 = 2, the third
            // entry.
            if(primary->length()) chosen = &(*primary)[uint(varseed + basetime) % uint(primary->length())];
            vector<animspec> *secondary = (anim >> ANIM_SECONDARY) & 0x7FF ?
                animlist(animpart, (anim >> ANIM_SECONDARY) & ANIM_INDEX, false) : nullptr;
            if(secondary && secondary->length())
            {
                const animspec &other = (*secondary)[uint(varseed + basetime2) % uint(secondary->length())];
                // On equal priority the primary animation wins.
                if(!chosen || chosen->priority < other.priority)
                {
                    chosen = &other;
                    info.anim >>= ANIM_SECONDARY;
                    info.basetime = basetime2;
                }
            }
        }
        if(chosen)
        {
            info.frame = chosen->frame;
            info.range = chosen->range;
            if(chosen->speed > 0) info.speed = 1000.0f / chosen->speed;
        }
        else getdefaultanim(info, anim, uint(varseed + info.basetime), d);
    }
    // If the secondary won, the shift above moved the flags out of place, so they are taken again
    // from the caller's word.
    info.anim = (info.anim & ((1 << ANIM_SECONDARY) - 1)) | (anim & ANIM_FLAGS);
    if(info.anim & (ANIM_LOOP | ANIM_START | ANIM_END))
    {
        info.anim &= ~ANIM_SETTIME;
        // A start of 0 becomes up to 4095 ms in the past, depending on the entity, so that a crowd
        // does not loop in step.
        if(!info.basetime) info.basetime = -int(varseed & 0xFFF);
    }
    if(info.anim & (ANIM_START | ANIM_END))
    {
        if(info.anim & ANIM_END) info.frame += info.range - 1;
        info.range = 1;
    }
    int total = meshes->totalframes();
    if(info.frame < 0 || (info.frame + info.range > total && info.frame >= total)) return false;
    // Example: of 20 frames, a range of 5 from frame 18 is cut to 2.
    if(info.frame + info.range > total) info.range = total - info.frame;
    if(d && interp >= 0) updateinterp(d->animinterp[interp], info, this, d, d->ragdoll && !(anim & ANIM_RAGDOLL));
    return true;
}

// Stops at the first anim part that fails, with the later entries of as unfilled and the blend
// records of the earlier parts already updated.
bool animmodel::part::calcanimstates(int anim, int basetime, int basetime2, dynent *d, animstate *as)
{
    // The part needs a record for each of its anim parts; if the run does not fit, none of them
    // blends.
    bool blended = d && index >= 0 && index + numanimparts <= MAXANIMPARTS;
    loopi(numanimparts)
    {
        animinfo info;
        int interp = blended ? index + i : -1;
        if(!calcanim(i, anim, basetime, basetime2, d, interp, info)) return false;
        animstate &s = as[i];
        s.owner = this;
        s.cur.setframes(info);
        s.interp = 1;
        if(interp < 0) continue;
        animinterpinfo &ai = d->animinterp[interp];
        // Must follow calcanim, which may just have set lastswitch; a fresh switch then starts at
        // interp 0.
        int since = lastmillis - ai.lastswitch;
        if(ai.prev.range > 0 && since < animationinterpolationtime)
        {
            s.prev.setframes(ai.prev);
            s.interp = since / float(animationinterpolationtime);
        }
    }
    return true;
}
