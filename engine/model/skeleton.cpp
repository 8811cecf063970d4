// Skeletons: bones with their bind pose, the animation frames of every
// bone, named animations, tags, pitch rules and bone masks, shared between
// mesh groups by name, and the preparation after loading that numbers the
// bones a draw interpolates.
#include "skelmodel.h"
#include "ragdoll.h"

// Holds the animation data that mesh groups of one name share and prepares it for drawing. Loading
// fills in bones, frames, animations, tags and pitch rules; optimize() then numbers the bones a
// draw needs, orders the pairs whose signs must agree and links the pitch rules. Much of this
// relies on a parent having a lower index than its children, and the frame array on a bone count
// that no longer changes once frames exist. The table of skeletons is built on the first call and
// kept for good.
hashtable<const char *, skelmodel::skeleton *> &skeletons()
{
    static hashtable<const char *, skelmodel::skeleton *> *table = new hashtable<const char *, skelmodel::skeleton *>(1024);
    return *table;
}

skelmodel::skeleton::skeleton()
    : name(nullptr), shared(0), bones(nullptr), numbones(0), numinterpbones(0), numgpubones(0), numframes(0),
      framebones(nullptr), ragdoll(nullptr), usegpuskel(false), usematskel(false)
{}

skelmodel::skeleton::~skeleton()
{
    DELETEA(name);
    DELETEA(bones);
    DELETEA(framebones);
    DELETEP(ragdoll);
    loopv(skelanims) DELETEA(skelanims[i].name);
    loopv(tags) DELETEA(tags[i].name);
    loopv(skelcache) skelcache[i].release();
}

void skelmodel::skeleton::createbones(int n)
{
    DELETEA(bones);
    numbones = max(n, 0);
    bones = numbones ? new boneinfo[numbones] : nullptr;
}

int skelmodel::skeleton::findbone(const char *name) const
{
    if(!name) return -1;
    loopi(numbones) if(bones[i].name && !strcmp(bones[i].name, name)) return i;
    return -1;
}

void skelmodel::skeleton::linkchildren()
{
    loopi(numbones)
    {
        // Each bone goes to the front of its parent's list, so bones 1 and 2 under 0 are listed as
        // 2, then 1. A parent has to be visited first, or clearing its list would drop the child.
        boneinfo &b = bones[i];
        b.children = -1;
        if(b.parent < 0 || b.parent >= numbones) b.next = -1;
        else
        {
            b.next = bones[b.parent].children;
            bones[b.parent].children = i;
        }
    }
}

skelmodel::skelanimspec *skelmodel::skeleton::addskelanim(const char *name)
{
    skelanimspec &sa = skelanims.add();
    sa.name = name ? newstring(name) : nullptr;
    sa.frame = 0;
    sa.range = 0;
    return &sa;
}

skelmodel::skelanimspec *skelmodel::skeleton::findskelanim(const char *name, char sep)
{
    if(!name) return nullptr;
    size_t len = strlen(name);
    loopv(skelanims)
    {
        const char *s = skelanims[i].name;
        if(!s) continue;
        // With sep set, the part before the first colon is enough: walk finds walk:fast.
        if(sep)
        {
            const char *end = strchr(s, ':');
            if(end && size_t(end - s) == len && !memcmp(s, name, len)) return &skelanims[i];
        }
        if(!strcmp(s, name)) return &skelanims[i];
    }
    return nullptr;
}

// Appends n identity frames and returns the index of the first, or -1 without bones or past the
// limit, which is tested in double because an int product could overflow. The array is replaced,
// so older pointers into framebones no longer hold.
int skelmodel::skeleton::addframes(int n)
{
    int first = numframes;
    if(n <= 0) return first;
    if(!numbones || double(numframes + double(n)) * numbones > MAXFRAMEBONES) return -1;
    dualquat *frames = new dualquat[size_t(numframes + n) * numbones];
    if(framebones) memcpy((void *)frames, (void *)framebones, sizeof(dualquat) * size_t(numframes) * numbones);
    loopi(n * numbones) frames[size_t(numframes) * numbones + i] = dualquat(quat(0, 0, 0, 1));
    delete[] framebones;
    framebones = frames;
    numframes += n;
    return first;
}

int skelmodel::skeleton::findtag(const char *name) const
{
    if(!name) return -1;
    loopv(tags) if(tags[i].name && !strcmp(tags[i].name, name)) return i;
    return -1;
}

bool skelmodel::skeleton::addtag(const char *name, int bone, const matrix3x4 &matrix)
{
    if(findtag(name) >= 0) return false;
    tag &t = tags.add();
    t.name = newstring(name);
    t.bone = bone;
    t.matrix = matrix;
    return true;
}

int skelmodel::skeleton::findpitchtarget(int bone) const
{
    loopv(pitchtargets) if(pitchtargets[i].bone == bone) return i;
    return -1;
}

int skelmodel::skeleton::findpitchcorrect(int bone) const
{
    loopv(pitchcorrects) if(pitchcorrects[i].bone == bone) return i;
    return -1;
}

void skelmodel::skeleton::expandbonemask(uchar *expansion, int bone, int val)
{
    expansion[bone] = val;
    for(int child = bones[bone].children; child >= 0; child = bones[child].next) expandbonemask(expansion, child, val);
}

void skelmodel::skeleton::applybonemask(const ushort *mask, uchar *partmask, int partindex)
{
    if(!mask || *mask == BONEMASK_END) return;
    uchar *expansion = new uchar[numbones];
    // A mask that opens with an exclusion starts from the whole skeleton, others from nothing.
    // Entries then apply in order, each to a bone and its subtree, so a spine followed by an
    // excluded head marks the spine's subtree without the head's. Bones left unmarked keep the
    // part they had.
    memset(expansion, *mask & BONEMASK_NOT ? 1 : 0, numbones);
    for(; *mask != BONEMASK_END; mask++)
    {
        int bone = *mask & BONEMASK_BONE;
        if(bone < numbones) expandbonemask(expansion, bone, *mask & BONEMASK_NOT ? 0 : 1);
    }
    loopi(numbones) if(expansion[i]) partmask[i] = partindex;
    delete[] expansion;
}

// Angles are in degrees and applied as yaw, pitch, roll, then the move; rotations don't commute,
// so the order matters. A quaternion holds half the angle: yaw 180 gives (0, 0, 1, 0).
void skeladjustment::adjust(dualquat &dq) const
{
    if(yaw) dq.mulorient(quat(0, 0, sinf(yaw * RAD / 2), cosf(yaw * RAD / 2)));
    if(pitch) dq.mulorient(quat(0, -sinf(pitch * RAD / 2), 0, cosf(pitch * RAD / 2)));
    if(roll) dq.mulorient(quat(-sinf(roll * RAD / 2), 0, 0, cosf(roll * RAD / 2)));
    if(!translate.iszero()) dq.translate(translate);
}

void skelmodel::skeleton::optimize()
{
    // The cache goes first because its arrays are sized by the old numbering. The ragdoll is set
    // up before remapbones reads its joints, and calcantipodes needs the slots and groups found
    // there.
    cleanup(true);
    if(ragdoll && !ragdoll->loaded) ragdoll->setup(numbones);
    remapbones();
    calcantipodes();
    initpitchdeps();
}

// The bones of one weight combination: each weighted bone gets its slot,
// and its blending group records the bone it blends with.
static void groupbones(skelmodel::boneinfo *bones, int numbones, skelmodel::blendcombo &c, int &numgpubones)
{
    loopk(4)
    {
        if(!c.weights[k])
        {
            // An empty place repeats the slot before it, so with weight 0 it still names a bone in
            // range.
            c.interpbones[k] = k > 0 ? c.interpbones[k - 1] : 0;
            continue;
        }
        int bi = c.bones[k];
        if(bi >= numbones) continue;
        skelmodel::boneinfo &b = bones[bi];
        if(b.interpindex < 0) b.interpindex = numgpubones++;
        c.interpbones[k] = uchar(b.interpindex);
        if(b.group < 0) continue;
        loopi(4)
        {
            if(!c.weights[i]) break;
            if(i == k) continue;
            int p = c.bones[i];
            if(p >= numbones) continue;
            // A parent or sibling among the partners settles the group as the parent's index,
            // negated; calcantipodes takes it by abs().
            if(p == b.parent || (b.parent >= 0 && bones[p].parent == b.parent))
            {
                b.group = -b.parent;
                break;
            }
            if(p < b.group)
            {
                int n = p;
                // Otherwise the lowest partner wins, unless it descends from this bone, as the
                // link would then run the wrong way. For bone 4 and partner 7 with parent 4, n
                // climbs from 7 to 4 and the group stays.
                if(bi < p) while(n > bi) n = bones[n].parent;
                if(n != bi) b.group = p;
            }
        }
    }
}

void skelmodel::skeleton::remapbones()
{
    loopi(numbones)
    {
        bones[i].interpindex = -1;
        bones[i].ragdollindex = -1;
    }
    numgpubones = 0;
    loopv(users)
    {
        skelmeshgroup *group = users[i];
        loopvj(group->blendcombos) groupbones(bones, numbones, group->blendcombos[j], numgpubones);
    }
    // Weighted bones hold the first slots, so setasmbones can upload them as one run. With 20 of
    // them, 2 more for tags, 3 for joints and 5 for ancestors, numgpubones is 20 and
    // numinterpbones 30.
    numinterpbones = numgpubones;
    loopv(tags)
    {
        int b = tags[i].bone;
        if(b >= 0 && b < numbones && bones[b].interpindex < 0) bones[b].interpindex = numinterpbones++;
    }
    bool ragdolled = ragdoll && ragdoll->valid;
    if(ragdolled) loopv(ragdoll->joints)
    {
        boneinfo &b = bones[ragdoll->joints[i].bone];
        if(b.interpindex < 0) b.interpindex = numinterpbones++;
        b.ragdollindex = i;
    }
    loopi(numbones)
    {
        boneinfo &b = bones[i];
        if(b.interpindex < 0) continue;
        // Composing a pose needs each ancestor, so gaps up the chain are filled. The climb may
        // stop at a numbered ancestor, as the loop visits that one too.
        for(int parent = b.parent; parent >= 0 && bones[parent].interpindex < 0; parent = bones[parent].parent)
            bones[parent].interpindex = numinterpbones++;
    }
    loopi(numbones)
    {
        boneinfo &b = bones[i];
        if(b.interpindex < 0) continue;
        b.interpparent = b.parent >= 0 ? bones[b.parent].interpindex : -1;
    }
    if(ragdolled)
    {
        ragdoll->reljoints.shrink(0);
        loopi(numbones)
        {
            boneinfo &b = bones[i];
            if(b.interpindex < 0 || b.ragdollindex >= 0) continue;
            for(int parent = b.parent; parent >= 0; parent = bones[parent].parent)
            {
                // The nearest joint above carries the bone while a ragdoll drives the skeleton.
                if(bones[parent].ragdollindex < 0) continue;
                ragdoll->addreljoint(i, bones[parent].ragdollindex);
                break;
            }
        }
    }
}

// Orders the pairs for the single pass of fixantipodes. Bones in no group start the schedule, and
// each scheduled bone pulls in those whose group names it, so a bone's own pair is listed before
// those it leads.
void skelmodel::skeleton::calcantipodes()
{
    antipodes.shrink(0);
    vector<int> schedule;
    loopi(numbones)
    {
        if(bones[i].group >= numbones)
        {
            bones[i].scheduled = schedule.length();
            schedule.add(i);
        }
        else bones[i].scheduled = -1;
    }
    for(int pos = 0;; pos++)
    {
        if(pos >= schedule.length())
        {
            // The bones still left name only unscheduled ones, as in a ring of groups, so the
            // lowest one named becomes a new start. INT_MAX means none are left.
            int next = INT_MAX;
            loopi(numbones)
            {
                const boneinfo &b = bones[i];
                if(b.scheduled < 0 && b.group < numbones) next = min(next, abs(b.group));
            }
            if(next >= numbones || bones[next].scheduled >= 0) break;
            bones[next].scheduled = schedule.length();
            schedule.add(next);
        }
        int b = schedule[pos];
        loopj(numbones)
        {
            boneinfo &o = bones[j];
            if(o.scheduled >= 0 || abs(o.group) != b) continue;
            if(bones[b].interpindex >= 0 && o.interpindex >= 0)
            {
                antipode &a = antipodes.add();
                a.parent = bones[b].interpindex;
                a.child = o.interpindex;
            }
            o.scheduled = schedule.length();
            schedule.add(j);
        }
    }
}

void skelmodel::skeleton::initpitchdeps()
{
    pitchdeps.shrink(0);
    if(pitchtargets.empty()) return;
    loopv(pitchtargets)
    {
        pitchtarget &t = pitchtargets[i];
        t.deps = -1;
        for(int bone = t.bone; bone >= 0; bone = bones[bone].parent)
        {
            int pos = pitchdeps.length();
            bool present = false;
            loopvj(pitchdeps)
            {
                if(pitchdeps[j].bone == bone) { present = true; break; }
                // Sorted by bone to keep parents before children: a target on bone 5 with
                // ancestors 2 and 0 makes the list 5, then 2 5, then 0 2 5. The loop below needs
                // this to compose each pose onto a finished parent.
                if(pitchdeps[j].bone > bone) { pos = j; break; }
            }
            if(present) continue;
            pitchdep d;
            d.bone = bone;
            d.parent = -1;
            d.pose = framebones[size_t(t.frame) * numbones + bone];
            pitchdeps.insert(pos, d);
        }
    }
    loopv(pitchdeps)
    {
        pitchdep &d = pitchdeps[i];
        int parent = bones[d.bone].parent;
        if(parent < 0) continue;
        loopvj(pitchdeps) if(pitchdeps[j].bone == parent)
        {
            d.parent = j;
            d.pose.mul(pitchdeps[j].pose, dualquat(d.pose));
            break;
        }
    }
    loopv(pitchtargets)
    {
        pitchtarget &t = pitchtargets[i];
        loopvj(pitchdeps) if(pitchdeps[j].bone == t.bone)
        {
            t.deps = j;
            // This copy stays as the reference pose, while the dependency's own pose is
            // overwritten in each draw that is posed.
            t.pose = pitchdeps[j].pose;
            break;
        }
        t.corrects = -1;
        // Takes the nearest correction at the bone or above it. A correction's parent is sought
        // from one bone higher, so it can't find itself.
        for(int bone = t.bone; bone >= 0 && t.corrects < 0; bone = bones[bone].parent) t.corrects = findpitchcorrect(bone);
    }
    loopv(pitchcorrects)
    {
        pitchcorrect &c = pitchcorrects[i];
        bones[c.bone].correctindex = i;
        c.parent = -1;
        for(int bone = bones[c.bone].parent; bone >= 0 && c.parent < 0; bone = bones[bone].parent) c.parent = findpitchcorrect(bone);
    }
}

skelmodel::skeleton *skelmodel::firstskeleton() const
{
    if(parts.empty() || !parts[0]->meshes) return nullptr;
    return ((skelmeshgroup *)parts[0]->meshes)->skel;
}

int skelmodel::linktype(animmodel *m) const
{
    // The type is tested before the cast below. Only the very same skeleton object gives
    // LINK_REUSE, not one with equal contents.
    if(m->type() != type() || m->parts.empty()) return LINK_TAG;
    skeleton *mine = firstskeleton(), *theirs = ((skelmodel *)m)->firstskeleton();
    return mine && mine == theirs ? LINK_REUSE : LINK_TAG;
}
