// The SMD format, version 1: text files of a bone list ("nodes"), poses by
// time ("skeleton") and textured, weighted triangles ("triangles"), one
// mesh per material. Bone numbers, parents, links and times are checked
// before they index or grow anything.
#include "formatcommands.h"
#include "modelnormals.h"
#include "modelregistry.h"
#include "skelmodel.h"

#include <cctype>

// Loads a skeletal model and its animations from text, one line at a time through contentline.
// loadmeshes has an smdmeshgroup run loadmesh, which hands each section to its reader: readnodes
// lists the bones, readskeleton sets their bind pose and readtriangles builds the meshes. The
// bones must come first, since the other readers check bone numbers against skel->numbones.
// loadanim walks a file the same way but keeps poses instead of meshes; readframes stores them
// relative to the bind pose that loadmesh left in the skeleton.
struct smd : skelmodel, skelloader<smd>
{
    static const bool MIRRORTRANSLATE = false;

    explicit smd(const char *name) : skelmodel(name) {}

    static const char *formatname() { return "smd"; }
    int type() const override { return MDL_SMD; }
    bool load() override { return loadformatmodel(this); }
    meshgroup *loadmeshes(const char *name, const meshargs &args) override;
    bool loaddefaultparts() override;

    struct smdbone
    {
        // Empty for a number that the node list skipped.
        string name;
        // -1 for a root; once readnodes succeeds, always lower than the bone's own number.
        int parent;
    };

    struct smdmeshgroup;
};

namespace
{
    // Triangle corners are stored as ushort, so the last index a mesh can use is 65535.
    enum { MAXMESHVERTS = 0x10000 };

    // A line that carries something: not empty, not a comment.
    bool contentline(stream *f, char *buf, int size, char *&line)
    {
        while(f->getline(buf, size))
        {
            char *c = buf;
            while(isspace(uchar(*c)) && *c != '\n' && *c != '\r') c++;
            if(!*c || *c == '#' || *c == ';' || *c == '\r' || *c == '\n' || !strncmp(c, "//", 2)) continue;
            // Points into buf past the indent, so it holds only until the next read into the same
            // buffer.
            line = c;
            return true;
        }
        return false;
    }

    // Compares only the first three letters, so whatever follows them on the line is ignored.
    bool sectionend(const char *line) { return !strncmp(line, "end", 3); }

    // sscanf's %f accepts "nan" and "inf"; turning them into 0 here keeps them out of positions,
    // weights and poses.
    float finite(float v) { return std::isfinite(v) ? v : 0; }

    // The rotation of three angles in radians, mirrored into the engine's frame.
    quat smdrotation(float rx, float ry, float rz)
    {
        float cx = cosf(finite(rx) / 2), sx = sinf(finite(rx) / 2), cy = cosf(finite(ry) / 2), sy = sinf(finite(ry) / 2),
              cz = cosf(finite(rz) / 2), sz = sinf(finite(rz) / 2);
        // Turns about x first, then y, then z, each around the fixed axes. With rx = ry = 0 it
        // reduces to (0, 0, sz, cz), a plain turn about z.
        quat q(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
        // Positions are mirrored by negating y, which reverses turns about x and z and leaves
        // turns about y alone, hence these two signs.
        return quat(-q.x, q.y, -q.z, q.w);
    }

    // v holds x, y, z and then the three angles. The result is relative to the parent bone; the
    // callers bring it into model space.
    dualquat smdpose(const float *v) { return dualquat(smdrotation(v[3], v[4], v[5]), vec(finite(v[0]), -finite(v[1]), finite(v[2]))); }

    // A bone name: quoted (spaces allowed) or a word; a quote always ends it.
    const char *bonename(const char *s, string &name)
    {
        while(isspace(uchar(*s))) s++;
        bool quoted = *s == '"';
        if(quoted) s++;
        size_t len = 0;
        while(*s && *s != '"' && (quoted || !isspace(uchar(*s))))
        {
            // A name too long for the buffer is cut, but s still runs to its end, so the caller
            // finds the parent number in the right place.
            if(len < sizeof(name) - 1) name[len++] = *s;
            s++;
        }
        if(*s == '"') s++;
        name[len] = '\0';
        return s;
    }

    // The key by which readtriangles finds a corner it has already stored. One table serves all
    // meshes of the file.
    struct vertkey
    {
        skelmodel::vert v;
        // Corner indices count within one mesh, so equal vertices of two meshes must not match.
        int mesh;
    };

    // All of the vertex: vertices that share a place alone spread out.
    inline uint hthash(const vertkey &k)
    {
        uint h = modelbuffers::mix(modelbuffers::firsthash(k.v.pos, k.v.u, k.v.v), k.v.norm);
        return modelbuffers::mix(modelbuffers::mix(h, uint(k.v.blend)), uint(k.mesh));
    }
    inline bool htcmp(const vertkey &a, const vertkey &b)
    {
        // Compares field by field and exactly: corners that differ in the normal or the weights
        // alone stay separate vertices.
        return a.mesh == b.mesh && a.v.pos == b.v.pos && a.v.norm == b.v.norm && a.v.u == b.v.u && a.v.v == b.v.v &&
               a.v.blend == b.v.blend;
    }
}

struct smd::smdmeshgroup : skelmeshgroup
{
    // Collects one material's geometry in growing lists, because the file doesn't give the counts
    // ahead; readtriangles copies them into the mesh at the end.
    struct meshdata
    {
        skelmesh *mesh;
        // The position in readtriangles' order list, also used as vertkey::mesh.
        int index;
        vector<vert> verts;
        vector<tri> tris;
    };

    skelanimspec *loadanim(const char *filename) override;
    bool loadmesh(const char *filename);
    bool readnodes(stream *f, char *buf, int size, vector<smdbone> &bones);
    void readskeleton(stream *f, char *buf, int size);
    bool readtriangles(stream *f, char *buf, int size, const char *filename);
    int readframes(stream *f, char *buf, int size, vector<dualquat> &frames);
    void skipsection(stream *f, char *buf, int size);
    bool readvertex(const char *line, vert &v, skelmesh *mesh);
};

// Reads past the closing "end" as well, so the caller's next line starts a new section. Without an
// "end" it runs to the end of the file.
void smd::smdmeshgroup::skipsection(stream *f, char *buf, int size)
{
    char *line;
    while(contentline(f, buf, size, line) && !sectionend(line));
}

// Fills bones so that the index is the bone number, whatever order the lines come in. A line
// without a number or a name is passed over, and a number given twice keeps the later line.
bool smd::smdmeshgroup::readnodes(stream *f, char *buf, int size, vector<smdbone> &bones)
{
    char *line;
    while(contentline(f, buf, size, line) && !sectionend(line))
    {
        char *end;
        long num = strtol(line, &end, 10);
        if(end == line) continue;
        smdbone b;
        const char *rest = bonename(end, b.name);
        long parent = strtol(rest, &end, 10);
        // The bound on num also bounds the growth below to 256 entries, however large a number the
        // file gives.
        if(num < 0 || num > 255 || parent > 255 || !b.name[0]) continue;
        b.parent = int(max(parent, -1L));
        // Numbers the file leaves out become nameless roots: after bone 0, a line for bone 3 adds
        // 1, 2 and 3, and then only 3 is filled in.
        while(bones.length() <= num)
        {
            smdbone &p = bones.add();
            p.name[0] = '\0';
            p.parent = -1;
        }
        bones[num] = b;
    }
    if(bones.length() > MAXBONES)
    {
        conoutf(CON_ERROR, "more than %d bones are refused", int(MAXBONES));
        return false;
    }
    // A parent must have the lower number, which also rules out a bone being its own parent and
    // any loop of parents.
    loopv(bones) if(bones[i].parent >= i)
    {
        conoutf(CON_ERROR, "bone %d comes before its parent", i);
        return false;
    }
    return true;
}

// Takes the bind pose from the rows of time 0. Rows before the first "time" line see -1 and are
// ignored, like those of later times.
void smd::smdmeshgroup::readskeleton(stream *f, char *buf, int size)
{
    char *line;
    int time = -1;
    while(contentline(f, buf, size, line) && !sectionend(line))
    {
        int bone;
        float v[6];
        if(sscanf(line, "time %d", &time) == 1) continue;
        if(time != 0) continue;
        if(sscanf(line, "%d %f %f %f %f %f %f", &bone, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7) continue;
        if(bone < 0 || bone >= skel->numbones) continue;
        boneinfo &b = skel->bones[bone];
        b.base = smdpose(v);
        // Brings the local pose into model space. The parent's base is used as it stands now, so
        // its row has to come before this one. The copy keeps the right-hand operand intact while
        // b.base is written.
        if(b.parent >= 0) b.base.mul(skel->bones[b.parent].base, dualquat(b.base));
        b.invbase = b.base;
        // Kept because readframes needs the inverse for every row it reads.
        b.invbase.invert();
    }
}

// Reads one corner: a parent bone, position, normal and texture coordinates, then optionally a
// count and that many bone and weight pairs. Returns false when one of the first nine values is
// missing.
bool smd::smdmeshgroup::readvertex(const char *line, vert &v, skelmesh *mesh)
{
    int parent = 0, numlinks = 0, used = 0;
    float pos[3], norm[3], u, tv;
    // %n isn't counted in the result, so 9 means no link count and 10 means used tells where the
    // pairs begin.
    int n = sscanf(line, " %d %f %f %f %f %f %f %f %f %d%n", &parent, &pos[0], &pos[1], &pos[2], &norm[0], &norm[1],
                   &norm[2], &u, &tv, &numlinks, &used);
    if(n < 9) return false;
    v.pos = vec(finite(pos[0]), -finite(pos[1]), finite(pos[2]));
    v.norm = vec(finite(norm[0]), -finite(norm[1]), finite(norm[2]));
    v.u = finite(u);
    // Flips the vertical texture coordinate: 0.25 in the file becomes 0.75.
    v.v = 1 - finite(tv);
    v.interpindex = -1;
    blendcombo c;
    int sorted = 0;
    float total = 0, parentshare = 0;
    bool validparent = parent >= 0 && parent < skel->numbones;
    if(n >= 10 && numlinks >= 1)
    {
        const char *s = line + used;
        for(int k = 0; k < min(numlinks, 1024); k++)
        {
            int bone, len = 0;
            float weight;
            // Stops at the first pair that can't be read, so a count larger than the line's pairs
            // does no harm.
            if(sscanf(s, " %d %f%n", &bone, &weight, &len) < 2) break;
            s += len;
            weight = finite(weight);
            total += weight;
            // Links to the vertex's own parent are summed up and added once after the loop,
            // together with the remainder.
            if(bone == parent) parentshare += weight;
            else if(weight > 1e-3f && bone >= 0 && bone < skel->numbones) sorted = c.addweight(sorted, weight, bone);
        }
        // Weight not given to a link goes to the parent: with a single link of 0.6 to another
        // bone, the parent gets 0.4.
        if(total < 1) parentshare += 1 - total;
    }
    else parentshare = 1;
    if(validparent && parentshare > 1e-3f) sorted = c.addweight(sorted, parentshare, parent);
    v.blend = mesh->addblendcombo(c, sorted);
    return true;
}

// Each triangle is a material line and three corner lines. Corners are merged within a mesh as
// they are read, and the finished lists are copied to the meshes at the end. Returns false only
// when a mesh needs too many vertices.
bool smd::smdmeshgroup::readtriangles(stream *f, char *buf, int size, const char *filename)
{
    hashtable<const char *, meshdata> materials(64);
    hashtable<vertkey, int> merged(4096);
    // Holds pointers to entries of materials, as cur does, so those entries must stay in place
    // while the table grows.
    vector<meshdata *> order;
    meshdata *cur = nullptr;
    string lastname = "";
    char *line;
    bool ok = true, ended = false;
    while(!ended && contentline(f, buf, size, line) && !sectionend(line))
    {
        string mat;
        size_t len = strcspn(line, " \t\r\n.");
        // Cuts at the first dot or blank: "skin.tga" has len 4 and gives "skin". Names that differ
        // only after the dot share one mesh.
        copystring(mat, line, min(len + 1, sizeof(mat)));
        // Runs of triangles with the same material skip the table lookup; the test of cur makes
        // the first triangle always go through it.
        if(!cur || strcmp(mat, lastname))
        {
            meshdata *found = materials.access(mat);
            if(!found)
            {
                skelmesh *m = new skelmesh;
                m->group = this;
                m->name = newstring(mat);
                meshes.add(m);
                // The key is a pointer, so it must be the mesh's lasting copy of the name and not
                // mat, which is gone after this triangle.
                found = &materials[m->name];
                found->mesh = m;
                found->index = order.length();
                order.add(found);
            }
            cur = found;
            copystring(lastname, mat);
        }
        int corners[3];
        loopk(3)
        {
            vert v;
            // A corner that is missing or unreadable ends the section and drops the unfinished
            // triangle. ended also stops the outer loop, which would otherwise read on past an
            // "end" already consumed here.
            if(!contentline(f, buf, size, line) || sectionend(line) || !readvertex(line, v, cur->mesh)) { ended = true; break; }
            vertkey key = { v, cur->index };
            if(int *at = merged.access(key)) { corners[k] = *at; continue; }
            // Tested after the lookup, so a full mesh can still take triangles made of vertices it
            // already has.
            if(cur->verts.length() >= MAXMESHVERTS) { ok = false; ended = true; break; }
            cur->verts.add(v);
            corners[k] = cur->verts.length() - 1;
            merged[key] = corners[k];
        }
        if(ended) break;
        tri &t = cur->tris.add();
        // Mirroring y turns the triangles inside out, so the corners are stored in reverse order
        // to restore the facing.
        t.vert[0] = ushort(corners[2]);
        t.vert[1] = ushort(corners[1]);
        t.vert[2] = ushort(corners[0]);
    }
    loopv(order)
    {
        meshdata &d = *order[i];
        if(d.verts.empty() || d.tris.empty()) continue;
        skelmesh *m = d.mesh;
        m->numverts = d.verts.length();
        // The mesh gets arrays of its own, since the lists go away with the materials table.
        m->verts = new vert[m->numverts];
        memcpy((void *)m->verts, d.verts.getbuf(), sizeof(vert) * m->numverts);
        m->numtris = d.tris.length();
        m->tris = new tri[m->numtris];
        memcpy((void *)m->tris, d.tris.getbuf(), sizeof(tri) * m->numtris);
    }
    if(!ok) conoutf(CON_ERROR, "%s: a mesh of more than 65536 vertices is refused", filename);
    return ok;
}

// Errors only clear ok and let the loop end, so the stream is deleted in one place. Lines that
// start no known section are passed over.
bool smd::smdmeshgroup::loadmesh(const char *filename)
{
    stream *f = openfile(filename, "r");
    if(!f) return false;
    char buf[512], *line;
    bool ok = true;
    while(ok && contentline(f, buf, sizeof(buf), line))
    {
        int version;
        if(sscanf(line, "version %d", &version) == 1) ok = version == 1;
        else if(!strncmp(line, "nodes", 5))
        {
            // A skeleton that already has bones keeps them; the file's own list is read past.
            if(skel->numbones) { skipsection(f, buf, sizeof(buf)); continue; }
            vector<smdbone> bones;
            ok = readnodes(f, buf, sizeof(buf), bones);
            if(!ok || bones.empty()) continue;
            skel->createbones(bones.length());
            loopv(bones)
            {
                skel->bones[i].name = newstring(bones[i].name);
                skel->bones[i].parent = bones[i].parent;
            }
            // Follows the loop because it depends on all the parents being set.
            skel->linkchildren();
        }
        else if(!strncmp(line, "triangles", 9)) ok = readtriangles(f, buf, sizeof(buf), filename);
        else if(!strncmp(line, "skeleton", 8))
        {
            // The bind pose of a skeleton used by other groups too must not change under them.
            if(skel->shared <= 1) readskeleton(f, buf, sizeof(buf));
            else skipsection(f, buf, sizeof(buf));
        }
        else if(!strncmp(line, "vertexanimation", 15)) skipsection(f, buf, sizeof(buf));
    }
    delete f;
    if(!ok || !checkvertexcount(filename)) return false;
    sortblendcombos();
    return true;
}

// Reads the poses of all times into frames, numbones entries per frame, and returns the number of
// frames or -1 for a time out of range. numbones must not be 0, which loadanim checks. fill is the
// lowest bone of the current frame not yet reached.
int smd::smdmeshgroup::readframes(stream *f, char *buf, int size, vector<dualquat> &frames)
{
    int numbones = skel->numbones, numframes = 0, current = -1, fill = numbones;
    // The frames still allowed beside those the skeleton holds: with room for 1000 bone poses and
    // 30 bones, 33.
    int maxframes = (MAXFRAMEBONES - skel->numframes * numbones) / numbones;
    // Frames start in the bind pose: a first frame never filled copies it.
    auto firstframe = [&](int bone) { return frames.length() ? frames[bone] : dualquat(quat(0, 0, 0, 1)); };
    // Gives bones without a row their pose from the first frame. In the first frame itself this
    // leaves them at the identity, which is the bind pose here.
    auto fillfrom = [&](int from, int to)
    {
        if(current < 0) return;
        for(int b = from; b < to; b++) frames[current * numbones + b] = firstframe(b);
    };
    char *line;
    while(contentline(f, buf, size, line) && !sectionend(line))
    {
        int t, bone;
        float v[6];
        if(sscanf(line, "time %d", &t) == 1)
        {
            // Completes the previous frame before moving on, in case its last bones had no rows.
            fillfrom(fill, numbones);
            if(t < 0 || t >= maxframes) return -1;
            if(t >= numframes)
            {
                int from = numframes;
                loopi((t + 1 - numframes) * numbones) frames.add(dualquat(quat(0, 0, 0, 1)));
                numframes = t + 1;
                // Times the file jumps over copy the first frame: going from time 0 to time 3
                // fills frames 1 and 2 here, while frame 3 is filled by its rows.
                for(int fr = max(from, 1); fr < t; fr++) loopj(numbones) frames[fr * numbones + j] = frames[j];
            }
            current = t;
            fill = 0;
            continue;
        }
        if(current < 0) continue;
        if(sscanf(line, "%d %f %f %f %f %f %f", &bone, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7) continue;
        if(bone < 0 || bone >= numbones) continue;
        // Rows for bones 0 and 3 alone fill 1 and 2 from the first frame and set fill to 4. A late
        // row for bone 1 then simply overwrites the filled value.
        if(bone >= fill)
        {
            fillfrom(fill, bone);
            fill = bone + 1;
        }
        dualquat dq = smdpose(v);
        // Must come before the products below, while dq is still relative to the parent bone.
        if(const skeladjustment *adjust = smd::adjustment(bone)) adjust->adjust(dq);
        const boneinfo &b = skel->bones[bone];
        dq.mul(b.invbase);
        // The result is parent base * local pose * inverse base, the movement away from the bind
        // pose. A row equal to the bind pose gives the identity.
        if(b.parent >= 0) dq.mul(skel->bones[b.parent].base, dualquat(dq));
        // A rotation has two quaternions of opposite sign. Matching the sign of a common first
        // frame keeps blends between frames from taking the long way round.
        dq.fixantipodal(skel->numframes ? skel->framebones[bone] : frames[bone]);
        frames[current * numbones + bone] = dq;
    }
    fillfrom(fill, numbones);
    return numframes;
}

// Returns the animation already loaded under this name, or reads the file and appends its frames
// to the skeleton's. Any failure gives null.
skelmodel::skelanimspec *smd::smdmeshgroup::loadanim(const char *filename)
{
    if(!filename) return nullptr;
    if(skelanimspec *sa = skel->findskelanim(filename)) return sa;
    if(!skel->numbones) return nullptr;
    stream *f = openfile(filename, "r");
    if(!f) return nullptr;
    char buf[512], *line;
    vector<dualquat> frames;
    bool ok = true;
    while(ok && contentline(f, buf, sizeof(buf), line))
    {
        int version;
        if(sscanf(line, "version %d", &version) == 1) ok = version == 1;
        else if(!strncmp(line, "nodes", 5))
        {
            vector<smdbone> bones;
            // Frames are indexed by bone number, so the counts must agree. The names aren't
            // compared.
            ok = readnodes(f, buf, sizeof(buf), bones) && bones.length() == skel->numbones;
        }
        else if(!strncmp(line, "triangles", 9) || !strncmp(line, "vertexanimation", 15)) skipsection(f, buf, sizeof(buf));
        else if(!strncmp(line, "skeleton", 8))
        {
            if(frames.empty()) ok = readframes(f, buf, sizeof(buf), frames) >= 0;
            else skipsection(f, buf, sizeof(buf));
        }
    }
    delete f;
    if(!ok) return nullptr;
    int numframes = frames.length() / skel->numbones, first = skel->addframes(numframes);
    if(first < 0) return nullptr;
    // With no frames there is nothing to copy, and first may point just past the array.
    if(numframes) memcpy((void *)&skel->framebones[size_t(first) * skel->numbones], frames.getbuf(), sizeof(dualquat) * frames.length());
    // Registered only after the frames are in place, so a failed file leaves no entry for
    // findskelanim to return.
    skelanimspec *sa = skel->addskelanim(filename);
    sa->frame = first;
    sa->range = numframes;
    return sa;
}

animmodel::meshgroup *smd::loadmeshes(const char *name, const meshargs &args)
{
    return readgroup<smdmeshgroup>(name, args, [&](smdmeshgroup &g) { return g.loadmesh(name); });
}

bool smd::loaddefaultparts() { return defaultpart(this, "smd", meshargs()) != nullptr; }

namespace
{
    typedef skelcommands<smd> smdcommands;

    model *makesmd(const char *name) { return new smd(name); }
    // The variable exists for its initializer, which registers the type as the program starts.
    const int smdtype = addmodeltype(MDL_SMD, makesmd);
}

namespace lua
{
    LE_reg smdbinds[] = { MODELCOMMANDS(smdcommands), SKELCOMMANDS(smdcommands), { nullptr, nullptr } };
}
