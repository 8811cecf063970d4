// The MD5 format, version 10: a text mesh file (joints in their bind pose,
// meshes of weighted vertices) and text animation files. Counts are
// bounded before anything is allocated and every index is checked before
// it is used.
#include "formatcommands.h"
#include "modelregistry.h"
#include "skelmodel.h"

#include <cctype>

// Mesh files go through loadmesh and animation files through loadanim. The mesh must come first,
// since an animation is accepted only if its joint count equals the skeleton's bone count.
struct md5 : skelmodel, skelloader<md5>
{
    static const bool MIRRORTRANSLATE = false;

    explicit md5(const char *name) : skelmodel(name) {}

    static const char *formatname() { return "md5"; }
    int type() const override { return MDL_MD5; }
    bool load() override { return loadformatmodel(this); }
    meshgroup *loadmeshes(const char *name, const meshargs &args) override;
    bool loaddefaultparts() override;

    struct md5joint
    {
        vec pos;
        quat orient;
    };
    // One joint's say in a vertex: pos is in that joint's own space and bias is its share. A
    // vertex owns no weights itself but names a run of count entries from start in the mesh's
    // list.
    struct md5weight
    {
        int joint;
        float bias;
        vec pos;
    };
    struct md5vert
    {
        float u, v;
        ushort start, count;
    };

    struct md5mesh;
    struct md5meshgroup;
};

namespace
{
    // A vertex index must fit the ushort corners of a triangle, hence 65536 vertices. A joint has
    // at most six animated components, three of position and three of rotation, hence MAXBONES *
    // 6.
    enum { MAXMD5VERTS = 0x10000, MAXMD5TRIS = 1 << 21, MAXMD5WEIGHTS = 1 << 20, MAXCOMPONENTS = MAXBONES * 6 };

    // A block's lines run to one whose first character is '}'.
    bool blockline(stream *f, char *buf, int size) { return f->getline(buf, size) && buf[0] != '}'; }

    void skipblock(stream *f, char *buf, int size) { while(blockline(f, buf, size)); }

    // The name that begins a joint line: quoted (spaces allowed) or a word.
    const char *jointname(const char *s, string &name)
    {
        while(isspace(uchar(*s))) s++;
        size_t len = 0;
        if(*s == '"')
        {
            s++;
            // A name too long for the buffer is cut, but s still runs to its real end, so the
            // numbers after it are parsed from the right place. For a line beginning "left arm" 3,
            // the name is left arm and the returned text starts before the 3.
            while(*s && *s != '"') { if(len < sizeof(name) - 1) name[len++] = *s; s++; }
            if(*s == '"') s++;
        }
        else
        {
            while(*s && !isspace(uchar(*s)) && *s != '"') { if(len < sizeof(name) - 1) name[len++] = *s; s++; }
            if(*s && isspace(uchar(*s))) s++;
        }
        name[len] = '\0';
        return s;
    }

    float finite(float v) { return std::isfinite(v) ? v : 0; }
    vec mirrored(float x, float y, float z) { return vec(finite(x), -finite(y), finite(z)); }
    quat mirroredrot(float x, float y, float z) { return quat(vec(-finite(x), finite(y), -finite(z))); }
}

// The weights and vertex records are needed only while loading: load fills them, checkindices vets
// them, buildverts turns them into verts, and release drops them. Keep that order, since
// buildverts indexes without checks of its own.
struct md5::md5mesh : skelmesh
{
    md5weight *weightinfo;
    int numweights;
    md5vert *vertinfo;

    md5mesh() : weightinfo(nullptr), numweights(0), vertinfo(nullptr) {}
    ~md5mesh() override { release(); }

    void release()
    {
        DELETEA(weightinfo);
        DELETEA(vertinfo);
    }

    void load(stream *f, char *buf, int size);
    bool checkindices(int numjoints) const;
    void buildverts(vector<md5joint> &joints);
    void loadskin(const char *line);
};

// Takes the first quoted text of the line as the texture's name. A line without two quotes, or a
// call with no model being loaded, leaves the skins alone.
void md5::md5mesh::loadskin(const char *line)
{
    const char *start = strchr(line, '"'), *end = start ? strchr(start + 1, '"') : nullptr;
    md5 *m = md5::loading;
    if(!end || !m || m->parts.empty() || !modelnotexture()) return;
    string texname;
    // The difference of the quotes is one more than the characters between them, which leaves room
    // for the terminator: for "abc" it is 4.
    copystring(texname, start + 1, min(size_t(end - start), sizeof(texname)));
    part *p = m->parts.last();
    // loadmesh adds this mesh to the group before reading it, so the length already counts it and
    // the last skin belongs to it.
    p->initskins(modelnotexture(), modelnotexture(), group->meshes.length());
    p->skins.last().tex = loadmodeltexture(md5::dir, texname);
}

// A count a mesh block gives, kept to the format's cap and to what the rest
// of the file can hold, one record a line of at least linelen bytes: a
// short file cannot make the reader allocate, and then work through, a
// large mesh.
static int fittingcount(stream *f, int n, int cap, int linelen)
{
    // A negative count becomes 0, for which load allocates nothing.
    n = clamp(n, 0, cap);
    long size = f->size(), at = f->tell();
    // The extra 1 allows for a last line without its line end. With 1400 bytes left and lines of
    // at least 14, a claim of 50000 vertices is cut to 101. If the stream cannot tell its size or
    // position, only the cap applies.
    if(size >= 0 && at >= 0 && at <= size) n = int(min(long(n), (size - at) / linelen + 1));
    return n;
}

// Reads one mesh block line by line; a line that fits no pattern is ignored. Count lines allocate
// the arrays, and records fill them by their own index, so records may come in any order after
// their count.
void md5::md5mesh::load(stream *f, char *buf, int size)
{
    // The shortest lines a record can have: "vert0(0-0)0+0", "tri0+0+0+0"
    // and "weight0-0-0(0-0-0)" with their line ends.
    enum { VERTLINE = 14, TRILINE = 11, WEIGHTLINE = 19 };
    while(blockline(f, buf, size))
    {
        int index = 0, n = 0;
        float u, v, bias, x, y, z;
        ushort a, b, c;
        // Tested before the shader line, so a mesh whose name contains "shader" is still read as a
        // name.
        if(strstr(buf, "// meshes:"))
        {
            char *s = strchr(buf, ':') + 1;
            if(*s == ' ') s++;
            char *e = s + strlen(s);
            while(e > s && isspace(uchar(e[-1]))) *--e = '\0';
            DELETEA(name);
            name = newstring(s);
        }
        else if(strstr(buf, "shader")) loadskin(buf);
        else if(sscanf(buf, " numverts %d", &n) == 1)
        {
            // A repeated count line drops the earlier arrays and starts again, so it cannot leak
            // them.
            DELETEA(verts);
            DELETEA(vertinfo);
            numverts = fittingcount(f, n, MAXMD5VERTS, VERTLINE);
            if(numverts)
            {
                vertinfo = new md5vert[numverts];
                verts = new vert[numverts];
                // Records the file leaves out stay zero. Such a vertex has no weights, which
                // passes checkindices and puts it at the origin.
                memset((void *)vertinfo, 0, numverts * sizeof(md5vert));
            }
        }
        else if(sscanf(buf, " numtris %d", &n) == 1)
        {
            DELETEA(tris);
            numtris = fittingcount(f, n, MAXMD5TRIS, TRILINE);
            if(numtris)
            {
                tris = new tri[numtris];
                memset((void *)tris, 0, numtris * sizeof(tri));
            }
        }
        else if(sscanf(buf, " numweights %d", &n) == 1)
        {
            DELETEA(weightinfo);
            numweights = fittingcount(f, n, MAXMD5WEIGHTS, WEIGHTLINE);
            if(numweights)
            {
                weightinfo = new md5weight[numweights];
                memset((void *)weightinfo, 0, numweights * sizeof(md5weight));
            }
        }
        else if(sscanf(buf, " vert %d ( %f %f ) %hu %hu", &index, &u, &v, &a, &b) == 5)
        {
            // An index outside the allocated count drops the record, which guards the write below.
            if(index < 0 || index >= numverts) continue;
            md5vert &vi = vertinfo[index];
            vi.u = finite(u);
            vi.v = finite(v);
            vi.start = a;
            vi.count = b;
        }
        else if(sscanf(buf, " tri %d %hu %hu %hu", &index, &a, &b, &c) == 4)
        {
            if(index < 0 || index >= numtris) continue;
            tris[index].vert[0] = a;
            tris[index].vert[1] = b;
            tris[index].vert[2] = c;
        }
        else if(sscanf(buf, " weight %d %d %f ( %f %f %f ) ", &index, &n, &bias, &x, &y, &z) == 6)
        {
            if(index < 0 || index >= numweights) continue;
            md5weight &w = weightinfo[index];
            w.joint = n;
            w.bias = finite(bias);
            w.pos = mirrored(x, y, z);
        }
    }
}

// Must succeed before buildverts runs. It checks triangle corners against the vertices, each
// vertex's run against the weights, and each weight in a run against the joints. A weight no
// vertex uses is not looked at.
bool md5::md5mesh::checkindices(int numjoints) const
{
    loopi(numtris) loopk(3) if(tris[i].vert[k] >= numverts) return false;
    loopi(numverts)
    {
        const md5vert &v = vertinfo[i];
        if(int(v.start) + int(v.count) > numweights) return false;
        loopj(int(v.count)) if(weightinfo[v.start + j].joint < 0 || weightinfo[v.start + j].joint >= numjoints) return false;
    }
    return true;
}

// Finds each vertex in the bind pose by summing its weights: each position is turned and moved by
// its joint, then scaled by the bias. Two weights of 0.75 and 0.25 that land at x = 4 and x = 8
// give 3 + 2 = 5. Biases are not normalised for this, so the place is right only if they sum to 1.
void md5::md5mesh::buildverts(vector<md5joint> &joints)
{
    loopi(numverts)
    {
        const md5vert &info = vertinfo[i];
        vert &v = verts[i];
        v.pos = vec(0, 0, 0);
        // The normals start at zero and are worked out by loadmesh once the positions exist.
        v.norm = vec(0, 0, 0);
        v.u = info.u;
        v.v = info.v;
        v.interpindex = -1;
        blendcombo c;
        int sorted = 0;
        loopj(int(info.count))
        {
            const md5weight &w = weightinfo[info.start + j];
            const md5joint &joint = joints[w.joint];
            v.pos.add(joint.orient.rotate(w.pos).add(joint.pos).mul(w.bias));
            sorted = c.addweight(sorted, w.bias, w.joint);
        }
        v.blend = addblendcombo(c, sorted);
    }
}

struct md5::md5meshgroup : skelmeshgroup
{
    skelanimspec *loadanim(const char *filename) override;
    bool loadmesh(const char *filename, float smooth);
    bool readjoints(stream *f, char *buf, int size, vector<md5joint> &joints, const char *filename);
};

// Collects the joints in their order in the file and copies names and parents to the skeleton. A
// line that does not parse is skipped without taking an index.
bool md5::md5meshgroup::readjoints(stream *f, char *buf, int size, vector<md5joint> &joints, const char *filename)
{
    while(blockline(f, buf, size))
    {
        string jname;
        const char *rest = jointname(buf, jname);
        int parent;
        float px, py, pz, qx, qy, qz;
        if(sscanf(rest, " %d ( %f %f %f ) ( %f %f %f )", &parent, &px, &py, &pz, &qx, &qy, &qz) != 7) continue;
        int i = joints.length();
        // A parent must have a lower index, or be -1 for a root. The same test refuses more joints
        // than MAXBONES.
        if(i >= MAXBONES || parent < -1 || parent >= i)
        {
            conoutf(CON_ERROR, "%s: joint %d has no parent before it", filename, i);
            return false;
        }
        md5joint &j = joints.add();
        j.pos = mirrored(px, py, pz);
        j.orient = mirroredrot(qx, qy, qz);
        // Joints beyond the skeleton's size are counted but not stored there; the caller then sees
        // that the counts differ and refuses the file.
        if(i < skel->numbones)
        {
            if(!skel->bones[i].name) skel->bones[i].name = newstring(jname);
            skel->bones[i].parent = parent;
        }
    }
    return true;
}

// Reads the whole file before checking or building anything, so the joint and mesh blocks may come
// in either order. The result is false if the file does not open, a header is unsuitable or an
// index is out of range.
bool md5::md5meshgroup::loadmesh(const char *filename, float smooth)
{
    stream *f = openfile(filename, "r");
    if(!f) return false;
    char buf[512];
    vector<md5joint> joints;
    bool ok = true;
    while(ok && f->getline(buf, sizeof(buf)))
    {
        int n = 0;
        if(sscanf(buf, " MD5Version %d", &n) == 1) ok = n == 10;
        else if(sscanf(buf, " numJoints %d", &n) == 1)
        {
            if(n <= 0 || n > MAXBONES)
            {
                if(n > MAXBONES) conoutf(CON_ERROR, "%s: more than %d joints are refused", filename, int(MAXBONES));
                ok = false;
            }
            else if(!skel->numbones) skel->createbones(n);
        }
        else if(sscanf(buf, " numMeshes %d", &n) == 1) ok = n > 0;
        else if(strstr(buf, "joints {")) ok = readjoints(f, buf, sizeof(buf), joints, filename) && joints.length() == skel->numbones;
        else if(strstr(buf, "mesh {"))
        {
            md5mesh *m = new md5mesh;
            // The group must be set and the mesh added before load, because loadskin uses both to
            // find the mesh's skin.
            m->group = this;
            meshes.add(m);
            m->load(f, buf, sizeof(buf));
            // A mesh without triangles or vertices is taken out again and deleted, and the rest of
            // the file is still read.
            if(!m->numtris || !m->numverts)
            {
                conoutf("empty mesh in %s", filename);
                meshes.removeobj(m);
                delete m;
            }
        }
    }
    delete f;
    if(!ok) return false;
    loopv(meshes) if(!((md5mesh *)meshes[i])->checkindices(joints.length()))
    {
        conoutf(CON_ERROR, "%s: a mesh names a vertex, weight or joint that does not exist", filename);
        return false;
    }
    if(!checkvertexcount(filename)) return false;
    // A shared skeleton keeps the base pose it has. Otherwise the joints become the bases as they
    // are, already in model space, with no product with the parent as in an IQM file.
    if(skel->shared <= 1)
    {
        skel->linkchildren();
        loopv(joints) if(i < skel->numbones)
        {
            boneinfo &b = skel->bones[i];
            b.base = dualquat(joints[i].orient, joints[i].pos);
            b.invbase = b.base;
            b.invbase.invert();
        }
    }
    loopv(meshes)
    {
        md5mesh &m = *(md5mesh *)meshes[i];
        // Normals depend on the positions, so the vertices are built first. A smooth of 1 or less
        // is handed to smoothnorms; anything higher, such as 2, uses buildnorms. After that the
        // weights are no longer needed.
        m.buildverts(joints);
        if(smooth <= 1) m.smoothnorms(smooth);
        else m.buildnorms();
        m.release();
    }
    sortblendcombos();
    return true;
}

namespace
{
    struct md5hierarchy
    {
        string name;
        int parent, flags, start;
    };

    // The frame's numbers, read across the block's lines into values.
    void readframe(stream *f, char *buf, int size, vector<float> &values, int count)
    {
        // The vector is reused from frame to frame, so it is emptied first. It ends with exactly
        // count values: missing ones are 0, and surplus numbers are ignored while their lines are
        // still consumed.
        values.shrink(0);
        while(blockline(f, buf, size))
        {
            const char *s = buf;
            while(values.length() < count)
            {
                char *end;
                double v = strtod(s, &end);
                // No number could be read here, either at the end of the line or at other text, so
                // the rest of this line is left and the next one tried.
                if(end == s) break;
                // The bound also keeps the conversion to float finite, as a double can exceed what
                // a float holds.
                values.add(std::isfinite(v) && fabs(v) < 1e30 ? float(v) : 0);
                s = end;
            }
        }
        while(values.length() < count) values.add(0);
    }
}

// Returns the animation already registered under this file name, or reads it. A frame is a set of
// changes to the base frame, so the file must give its frame count, then the base frame, before
// the frames themselves.
skelmodel::skelanimspec *md5::md5meshgroup::loadanim(const char *filename)
{
    if(!filename) return nullptr;
    if(skelanimspec *sa = skel->findskelanim(filename)) return sa;
    stream *f = openfile(filename, "r");
    if(!f) return nullptr;
    char buf[512];
    vector<md5hierarchy> hierarchy;
    vector<md5joint> basejoints;
    vector<float> values;
    int numframes = 0, numcomponents = 0;
    skelanimspec *sa = nullptr;
    bool ok = true;
    while(ok && f->getline(buf, sizeof(buf)))
    {
        int n = 0;
        if(sscanf(buf, " MD5Version %d", &n) == 1) ok = n == 10;
        else if(sscanf(buf, " numJoints %d", &n) == 1) ok = n == skel->numbones;
        else if(sscanf(buf, " numFrames %d", &n) == 1) ok = (numframes = n) >= 1;
        else if(sscanf(buf, " frameRate %d", &n) == 1) continue;
        else if(sscanf(buf, " numAnimatedComponents %d", &n) == 1)
        {
            if(n > MAXCOMPONENTS) ok = false;
            else numcomponents = max(n, 0);
        }
        else if(strstr(buf, "bounds {")) skipblock(f, buf, sizeof(buf));
        else if(strstr(buf, "hierarchy {"))
        {
            while(blockline(f, buf, sizeof(buf)))
            {
                md5hierarchy h;
                if(sscanf(buf, " %259s %d %d %d", h.name, &h.parent, &h.flags, &h.start) != 4) continue;
                if(hierarchy.length() < MAXBONES) hierarchy.add(h);
            }
        }
        else if(strstr(buf, "baseframe {"))
        {
            while(blockline(f, buf, sizeof(buf)))
            {
                float px, py, pz, qx, qy, qz;
                if(sscanf(buf, " ( %f %f %f ) ( %f %f %f )", &px, &py, &pz, &qx, &qy, &qz) != 6) continue;
                if(basejoints.length() >= MAXBONES) continue;
                md5joint &j = basejoints.add();
                j.pos = mirrored(px, py, pz);
                j.orient = mirroredrot(qx, qy, qz);
            }
            // Needs one base joint for each bone, a frame count already read, and no earlier base
            // frame. Leaving by break still reaches the delete of the stream.
            if(basejoints.length() != skel->numbones || sa || !numframes) { ok = false; break; }
            int first = skel->addframes(numframes);
            if(first < 0) { ok = false; break; }
            sa = skel->addskelanim(filename);
            sa->frame = first;
            sa->range = numframes;
        }
        else if(sscanf(buf, " frame %d", &n) == 1)
        {
            // The block is read even if the frame is then skipped, or its number lines would be
            // taken for header lines by the outer loop.
            readframe(f, buf, sizeof(buf), values, numcomponents);
            if(!sa || n < 0 || n >= sa->range || hierarchy.length() < basejoints.length()) continue;
            dualquat *frame = &skel->framebones[size_t(sa->frame + n) * skel->numbones];
            loopv(basejoints)
            {
                const md5hierarchy &h = hierarchy[i];
                vec pos = basejoints[i].pos;
                quat orient = basejoints[i].orient;
                int needed = 0;
                // A set flag means one stored number; unset components take no room. With flags 9
                // and start 12, two are needed: values[12] replaces pos.x and values[13], negated,
                // orient.x.
                loopk(6) if(h.flags & (1 << k)) needed++;
                // If the numbers would run past the frame's components, the joint keeps its base
                // pose for this frame.
                if(h.flags && h.start >= 0 && h.start + needed <= numcomponents)
                {
                    const float *jv = &values[h.start];
                    if(h.flags & 1) pos.x = *jv++;
                    // Components arrive singly, so the mirror is applied by hand with the signs of
                    // mirrored and mirroredrot. The base pose is mirrored already and must not be
                    // negated again.
                    if(h.flags & 2) pos.y = -*jv++;
                    if(h.flags & 4) pos.z = *jv++;
                    if(h.flags & 8) orient.x = -*jv++;
                    if(h.flags & 16) orient.y = *jv++;
                    if(h.flags & 32) orient.z = -*jv++;
                    // The stored rotation has no w, so it has to be worked out again after x, y or
                    // z has changed.
                    orient.restorew();
                }
                dualquat dq(orient, pos);
                if(const skeladjustment *adjust = md5::adjustment(i)) adjust->adjust(dq);
                dq.mul(skel->bones[i].invbase);
                // As in the IQM loader, a joint in its bind pose comes out as the identity. The
                // parent is taken from the animation's hierarchy and used only if it lies before
                // this joint, which also keeps the index inside the bones.
                if(h.parent >= 0 && h.parent < i) dq.mul(skel->bones[h.parent].base, dualquat(dq));
                // Matches the sign of the quaternion to this bone's entry in the skeleton's first
                // frame, so that frames blend along the short way.
                dq.fixantipodal(skel->framebones[i]);
                frame[i] = dq;
            }
        }
    }
    delete f;
    // Null if the file was refused, and also if it was read to the end without a base frame, since
    // sa is set only there.
    return ok ? sa : nullptr;
}

animmodel::meshgroup *md5::loadmeshes(const char *name, const meshargs &args)
{
    return readgroup<md5meshgroup>(name, args, [&](md5meshgroup &g) { return g.loadmesh(name, float(args.smooth)); });
}

// The default part with the animation file beside its mesh file.
bool md5::loaddefaultparts()
{
    skelpart *p = defaultpart(this, "md5mesh", meshargs(nullptr, 2));
    if(!p) return false;
    // The result of loadanim is not looked at, so a model without this animation file still loads.
    defformatstring(animname)("data/models/%s/%s.md5anim", name(), modelload::lastname(name()));
    ((md5meshgroup *)p->meshes)->loadanim(path(animname));
    return true;
}

namespace
{
    typedef skelcommands<md5> md5commands;

    model *makemd5(const char *name) { return new md5(name); }
    // Initialising this constant registers the format, so no other code has to call makemd5 by
    // name.
    const int md5type = addmodeltype(MDL_MD5, makemd5);
}

namespace lua
{
    LE_reg md5binds[] = { MODELCOMMANDS(md5commands), SKELCOMMANDS(md5commands), { nullptr, nullptr } };
}
