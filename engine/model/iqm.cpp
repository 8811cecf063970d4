// The Inter-Quake Model format, version 1: a binary file of meshes, joints
// and animations, read whole into memory and checked before anything is
// taken from it: every record range lies inside the file, every name ends
// inside the text block, every index points at what exists.
#include "formatcommands.h"
#include "modelregistry.h"
#include "skelmodel.h"

// Meshes arrive through loadmeshes and animations later through the group's loadanim. Both end in
// loadiqm, which opens and checks the file afresh each time, because its bytes are freed when that
// call returns.
struct iqm : skelmodel, skelloader<iqm>
{
    static const bool MIRRORTRANSLATE = false;

    explicit iqm(const char *name) : skelmodel(name) {}

    static const char *formatname() { return "iqm"; }
    int type() const override { return MDL_IQM; }
    bool load() override { return loadformatmodel(this); }
    meshgroup *loadmeshes(const char *name, const meshargs &args) override;
    bool loaddefaultparts() override;

    struct iqmmeshgroup;
};

namespace
{
    enum { HEADERSIZE = 124, MAXFILESIZE = 16 << 20 };
    enum { IQM_POSITION = 0, IQM_TEXCOORD, IQM_NORMAL, IQM_TANGENT, IQM_BLENDINDEXES, IQM_BLENDWEIGHTS, NUMARRAYS };
    enum { IQM_UBYTE = 1, IQM_FLOAT = 7 };
    enum { MESHSIZE = 24, ARRAYSIZE = 20, TRISIZE = 12, JOINTSIZE = 44, POSESIZE = 80, ANIMSIZE = 20 };

    // Sixteen bytes of magic and 27 uints of 4 bytes make 16 + 108 = 124, so the struct has no
    // padding and the start of the file can be read straight into it. Fields keep the host's byte
    // order; nothing is swapped.
    struct iqmheader
    {
        char magic[16];
        uint version, filesize, flags, num_text, ofs_text, num_meshes, ofs_meshes, num_vertexarrays, num_vertexes,
             ofs_vertexarrays, num_triangles, ofs_triangles, ofs_adjacency, num_joints, ofs_joints, num_poses, ofs_poses,
             num_anims, ofs_anims, num_frames, num_framechannels, ofs_frames, ofs_bounds, num_comment, ofs_comment,
             num_extensions, ofs_extensions;
    };
    static_assert(sizeof(iqmheader) == HEADERSIZE, "the IQM header is 124 bytes");

    // The file in memory; every read is of a range checked against it.
    struct iqmfile
    {
        const char *filename;
        // Owned here and freed by the destructor. Pass the struct by reference, as the loaders do:
        // a plain copy would free the same buffer twice.
        uchar *buf;
        uint size;
        iqmheader hdr;
        // The accepted vertex arrays (offsets; 0 when absent).
        uint arrays[NUMARRAYS];

        iqmfile(const char *filename) : filename(filename), buf(nullptr), size(0) { loopi(NUMARRAYS) arrays[i] = 0; }
        ~iqmfile() { DELETEA(buf); }

        bool refuse(const char *why) const
        {
            conoutf(CON_ERROR, "%s: %s", filename, why);
            return false;
        }

        // count records of size bytes at ofs lie inside the file.
        bool inside(uint ofs, uint count, uint recsize) const
        {
            // The sum is made in 64 bits because a 32-bit product can wrap: 357913942 triangles of
            // 12 bytes are 4294967304, which would shrink to 8 and seem to fit.
            unsigned long long end = ofs + (unsigned long long)count * recsize;
            // No records pass whatever their offset, so an offset may be used only once its count
            // is known not to be 0. With a count, the offset is at least 124, which leaves 0 free
            // to mean "absent" in arrays.
            return !count || (ofs >= HEADERSIZE && end <= size);
        }

        uint u32(uint ofs) const { uint v; memcpy(&v, &buf[ofs], 4); return v; }
        int s32(uint ofs) const { int v; memcpy(&v, &buf[ofs], 4); return v; }
        float f32(uint ofs) const
        {
            float v;
            memcpy(&v, &buf[ofs], 4);
            // An infinity or NaN becomes 0, so it cannot spread through the bone and vertex
            // arithmetic.
            return std::isfinite(v) ? v : 0;
        }
        vec vec3(uint ofs) const { return vec(f32(ofs), f32(ofs + 4), f32(ofs + 8)); }
        ushort u16(uint ofs) const { ushort v; memcpy(&v, &buf[ofs], 2); return v; }

        // A name from the text block: it must end inside it.
        bool name(uint ofs, const char *&s) const
        {
            s = "";
            if(!hdr.ofs_text) return true;
            // The offset is tested first, since num_text - ofs would wrap if ofs were larger. The
            // search for the terminator stops at the end of the block, so s can be used as an
            // ordinary C string. It points into buf and must be copied to outlive the file.
            if(ofs >= hdr.num_text || !memchr(&buf[hdr.ofs_text + ofs], '\0', hdr.num_text - ofs)) return false;
            s = (const char *)&buf[hdr.ofs_text + ofs];
            return true;
        }

        bool read(stream *f);
        bool checksections() const;
        bool findarrays();
    };

    bool iqmfile::read(stream *f)
    {
        if(f->read(&hdr, HEADERSIZE) != HEADERSIZE) return refuse("the file is shorter than its header");
        // The magic is 15 letters, and comparing 16 bytes takes in the terminating zero as well.
        if(memcmp(hdr.magic, "INTERQUAKEMODEL", 16)) return refuse("it is no IQM file");
        if(hdr.version != 1)
        {
            conoutf(CON_ERROR, "%s: it is IQM version %u; only version 1 is read", filename, hdr.version);
            return false;
        }
        // The claimed size is bounded before the buffer is allocated. The cap also keeps the int
        // conversions of the record counts in range, because checked records must fit in these 16
        // MiB.
        if(hdr.filesize > MAXFILESIZE) return refuse("it claims more than 16 MiB");
        if(hdr.filesize < HEADERSIZE) return refuse("the file is shorter than its header");
        size = hdr.filesize;
        buf = new uchar[size];
        // The header is copied to the front so that the file's offsets, which count from its first
        // byte, index buf directly.
        memcpy(buf, &hdr, HEADERSIZE);
        int body = int(size - HEADERSIZE);
        return f->read(&buf[HEADERSIZE], body) == body || refuse("the file is shorter than it claims");
    }

    bool iqmfile::checksections() const
    {
        if(hdr.ofs_text && !inside(hdr.ofs_text, hdr.num_text, 1)) return refuse("its text lies outside the file");
        if(!inside(hdr.ofs_meshes, hdr.num_meshes, MESHSIZE)) return refuse("its meshes lie outside the file");
        if(!inside(hdr.ofs_vertexarrays, hdr.num_vertexarrays, ARRAYSIZE)) return refuse("its vertex arrays lie outside the file");
        if(!inside(hdr.ofs_triangles, hdr.num_triangles, TRISIZE)) return refuse("its triangles lie outside the file");
        if(!inside(hdr.ofs_joints, hdr.num_joints, JOINTSIZE)) return refuse("its joints lie outside the file");
        if(!inside(hdr.ofs_poses, hdr.num_poses, POSESIZE)) return refuse("its poses lie outside the file");
        if(!inside(hdr.ofs_anims, hdr.num_anims, ANIMSIZE)) return refuse("its animations lie outside the file");
        // Multiplied in 64 bits: 65536 frames of 65536 channels would be 0 in a uint. The cap
        // below then makes the conversion to uint lossless. If the product is 0, ofs_frames goes
        // unchecked, but no channel is read then either.
        unsigned long long channels = (unsigned long long)hdr.num_frames * hdr.num_framechannels;
        if(channels > MAXFILESIZE || !inside(hdr.ofs_frames, uint(channels), 2)) return refuse("its frames lie outside the file");
        return true;
    }

    // Records the offset of each array the loader knows, after checking its element type and its
    // length for all vertices. loadiqmmesh relies on this for its fixed strides, such as 3 * 4 =
    // 12 bytes for a position and 4 * 1 = 4 for blend indexes. If a type occurs twice, the later
    // array replaces the earlier.
    bool iqmfile::findarrays()
    {
        static const uint formats[NUMARRAYS] = { IQM_FLOAT, IQM_FLOAT, IQM_FLOAT, IQM_FLOAT, IQM_UBYTE, IQM_UBYTE };
        static const uint sizes[NUMARRAYS] = { 3, 2, 3, 4, 4, 4 };
        loopi(int(hdr.num_vertexarrays))
        {
            uint rec = hdr.ofs_vertexarrays + i * ARRAYSIZE;
            uint type = u32(rec), format = u32(rec + 8), asize = u32(rec + 12), offset = u32(rec + 16);
            // Types outside the table are passed over without an error, so a file may carry extra
            // arrays.
            if(type >= NUMARRAYS) continue;
            if(format != formats[type] || asize != sizes[type]) return refuse("a vertex array has the wrong format");
            uint elem = asize * (format == IQM_FLOAT ? 4 : 1);
            // The vertex count is tested separately because inside accepts a count of 0 with any
            // offset, and an unchecked offset must not reach arrays.
            if(!hdr.num_vertexes || !inside(offset, hdr.num_vertexes, elem)) return refuse("a vertex array lies outside the file");
            arrays[type] = offset;
        }
        return true;
    }

    // A pose record's channels: its offsets and scales, and which of them
    // the frames give.
    struct iqmpose
    {
        uint mask;
        float offset[9], scale[9];

        iqmpose() : mask(0) {}
        // The mask is at byte 4, nine offsets start at 8 and nine scales at 8 + 36 = 44, which
        // ends the record at 80. Entries 0 to 2 are the translation and 3 to 5 the rotation.
        iqmpose(const iqmfile &f, uint rec) : mask(f.u32(rec + 4))
        {
            loopi(9)
            {
                offset[i] = f.f32(rec + 8 + 4 * i);
                scale[i] = f.f32(rec + 44 + 4 * i);
            }
        }
    };

    // The mirror into the engine's frame: y negated, the rotation's x and z
    // negated and its w rebuilt.
    vec mirrored(const vec &v) { return vec(v.x, -v.y, v.z); }
    // Mirroring one axis reverses the sense of turns about the other two, so x and z change sign
    // while y keeps its own. Positions and rotations must both be mirrored, or bones would turn
    // the wrong way.
    quat mirroredrot(const vec &v) { return quat(vec(-v.x, v.y, -v.z)); }
}

struct iqm::iqmmeshgroup : skelmeshgroup
{
    skelanimspec *loadanim(const char *filename) override;
    bool loadiqm(const char *filename, bool doloadmesh, bool doloadanim);
    bool loadiqmjoints(iqmfile &f);
    bool loadiqmmeshes(iqmfile &f);
    bool loadiqmmesh(iqmfile &f, uint rec);
    bool loadiqmanims(iqmfile &f);
    skelanimspec *findanim(const char *name);
};

// Fills the skeleton from the joints if it has no bones yet. If it already has some, the file's
// joints are not read and the meshes' bone indexes are checked against the existing bones.
bool iqm::iqmmeshgroup::loadiqmjoints(iqmfile &f)
{
    if(!f.hdr.num_joints) return true;
    if(f.hdr.num_joints > MAXBONES) return f.refuse("it has too many joints");
    if(!skel->numbones)
    {
        skel->createbones(int(f.hdr.num_joints));
        loopi(skel->numbones)
        {
            uint rec = f.hdr.ofs_joints + i * JOINTSIZE;
            const char *jname;
            if(!f.name(f.u32(rec), jname)) return f.refuse("a joint's name does not end in the text");
            int parent = f.s32(rec + 4);
            // Parents must come first because the step below multiplies by the parent's base,
            // which has to be finished by then. A negative parent marks a root.
            if(parent >= i) return f.refuse("a joint comes before its parent");
            boneinfo &b = skel->bones[i];
            if(!b.name) b.name = newstring(jname);
            b.parent = parent < 0 ? -1 : parent;
            // A skeleton shared with other users keeps its bind pose; only names and parents are
            // filled in.
            if(skel->shared > 1) continue;
            b.base = dualquat(mirroredrot(f.vec3(rec + 20)), mirrored(f.vec3(rec + 8)));
            // Joints are stored relative to their parent, and this turns them into model space.
            // The product overwrites b.base, so the right-hand operand is a copy.
            if(b.parent >= 0) b.base.mul(skel->bones[b.parent].base, dualquat(b.base));
            b.invbase = b.base;
            b.invbase.invert();
        }
    }
    if(skel->shared <= 1) skel->linkchildren();
    return true;
}

// Checks everything about the mesh before creating it. Once the skelmesh has been added to the
// group there is no failing return, so the group does not receive a half-filled mesh from here.
bool iqm::iqmmeshgroup::loadiqmmesh(iqmfile &f, uint rec)
{
    const char *mname;
    if(!f.name(f.u32(rec), mname)) return f.refuse("a mesh's name does not end in the text");
    uint firstvert = f.u32(rec + 8), numverts = f.u32(rec + 12), firsttri = f.u32(rec + 16), numtris = f.u32(rec + 20);
    if((unsigned long long)firstvert + numverts > f.hdr.num_vertexes) return f.refuse("a mesh's vertices are not in the file");
    if((unsigned long long)firsttri + numtris > f.hdr.num_triangles) return f.refuse("a mesh's triangles are not in the file");
    // Triangle corners are stored as ushort, counted from the mesh's first vertex, so 65535 is the
    // highest index that fits.
    if(numverts > 0x10000) return f.refuse("a mesh of more than 65536 vertices is refused");
    if(numverts && (!f.arrays[IQM_POSITION] || !f.arrays[IQM_TEXCOORD]))
        return f.refuse("a mesh has no positions or texture coordinates");
    bool blended = f.arrays[IQM_BLENDINDEXES] && f.arrays[IQM_BLENDWEIGHTS];
    if(blended) loopi(int(numverts)) loopk(4)
    {
        // This runs before any weight is used, and it tests all four slots, even those whose
        // weight is 0. With a skeleton of no bones, even index 0 is refused.
        if(f.buf[f.arrays[IQM_BLENDINDEXES] + (firstvert + i) * 4 + k] >= skel->numbones)
            return f.refuse("a vertex is weighted to a bone that does not exist");
    }
    loopi(int(numtris)) loopk(3)
    {
        uint v = f.u32(f.hdr.ofs_triangles + (firsttri + i) * TRISIZE + 4 * k);
        if(v < firstvert || v - firstvert >= numverts) return f.refuse("a triangle names a vertex outside its mesh");
    }
    // An empty mesh is reported and skipped, and the rest of the file still loads.
    if(!numverts || !numtris)
    {
        conoutf("empty mesh in %s", f.filename);
        return true;
    }
    skelmesh *m = new skelmesh;
    m->group = this;
    meshes.add(m);
    m->name = newstring(mname);
    m->numverts = int(numverts);
    m->verts = new vert[numverts];
    if(f.arrays[IQM_TANGENT]) m->bumpverts = new bumpvert[numverts];
    loopi(int(numverts))
    {
        uint fv = firstvert + i;
        vert &v = m->verts[i];
        v.pos = mirrored(f.vec3(f.arrays[IQM_POSITION] + fv * 12));
        v.u = f.f32(f.arrays[IQM_TEXCOORD] + fv * 8);
        v.v = f.f32(f.arrays[IQM_TEXCOORD] + fv * 8 + 4);
        v.norm = vec(0, 0, 0);
        if(f.arrays[IQM_NORMAL])
        {
            v.norm = mirrored(f.vec3(f.arrays[IQM_NORMAL] + fv * 12));
            if(f.arrays[IQM_TANGENT])
            {
                vec t = f.vec3(f.arrays[IQM_TANGENT] + fv * 16);
                m->bumpverts[i].tangent = vec(-t.x, t.y, -t.z);
                m->bumpverts[i].bitangent = f.f32(f.arrays[IQM_TANGENT] + fv * 16 + 12);
            }
        }
        // Tangents without normals are not used, but bumpverts has been allocated by then, so its
        // entries get fixed values instead of staying unset.
        if(m->bumpverts && !f.arrays[IQM_NORMAL])
        {
            m->bumpverts[i].tangent = vec(0, 0, 0);
            m->bumpverts[i].bitangent = 1;
        }
        blendcombo c;
        int sorted = 0;
        // Weights go in as raw bytes, 0 to 255. addweight takes the number of weights kept so far
        // and returns the new one, which addblendcombo needs below.
        if(blended) loopk(4)
            sorted = c.addweight(sorted, f.buf[f.arrays[IQM_BLENDWEIGHTS] + fv * 4 + k], f.buf[f.arrays[IQM_BLENDINDEXES] + fv * 4 + k]);
        v.blend = m->addblendcombo(c, sorted);
        v.interpindex = -1;
    }
    m->numtris = int(numtris);
    m->tris = new tri[numtris];
    // The file counts vertices across all meshes, the engine within one: with firstvert 100, index
    // 103 becomes 3.
    loopi(int(numtris)) loopk(3)
        m->tris[i].vert[k] = ushort(f.u32(f.hdr.ofs_triangles + (firsttri + i) * TRISIZE + 4 * k) - firstvert);
    return true;
}

// The order matters: the arrays and bones must be known before a mesh is checked against them, and
// the blend combos are sorted once every mesh has added its own.
bool iqm::iqmmeshgroup::loadiqmmeshes(iqmfile &f)
{
    if(!f.findarrays() || !loadiqmjoints(f)) return false;
    loopi(int(f.hdr.num_meshes)) if(!loadiqmmesh(f, f.hdr.ofs_meshes + i * MESHSIZE)) return false;
    if(!checkvertexcount(f.filename)) return false;
    sortblendcombos();
    return true;
}

// The channels one pose takes of a frame.
static int posechannels(uint mask)
{
    // Each set bit among the lowest nine stands for one stored channel: mask 0x38 has bits 3, 4
    // and 5, so it gives 3.
    int n = 0;
    loopi(9) if(mask & (1 << i)) n++;
    return n;
}

// Unpacks each animation into the skeleton's framebones, one row of numbones entries a frame, and
// registers it as "file:animation". It needs the bones' base and invbase to be set already.
bool iqm::iqmmeshgroup::loadiqmanims(iqmfile &f)
{
    if(!f.hdr.num_anims) return true;
    int numbones = skel->numbones;
    if(int(min(f.hdr.num_poses, uint(MAXBONES))) < numbones) return f.refuse("it has fewer poses than bones");
    int used = 0;
    loopi(numbones) used += posechannels(f.u32(f.hdr.ofs_poses + i * POSESIZE + 4));
    // Together with the check of the frame block, this keeps the channel offset below inside the
    // file while a frame is unpacked.
    if(uint(used) > f.hdr.num_framechannels) return f.refuse("its poses need more channels than a frame holds");
    loopi(int(f.hdr.num_anims))
    {
        uint rec = f.hdr.ofs_anims + i * ANIMSIZE;
        const char *aname;
        if(!f.name(f.u32(rec), aname)) return f.refuse("an animation's name does not end in the text");
        uint first = f.u32(rec + 4), count = f.u32(rec + 8);
        if((unsigned long long)first + count > f.hdr.num_frames) return f.refuse("an animation's frames are not in the file");
        defformatstring(fullname)("%s:%s", f.filename, aname);
        // An animation already registered is skipped, so reading the file again does not add its
        // frames twice.
        if(skel->findskelanim(fullname)) continue;
        int frame = skel->addframes(int(count));
        if(frame < 0) return f.refuse("its animations hold too many frames");
        skelanimspec *sa = skel->addskelanim(fullname);
        sa->frame = frame;
        sa->range = int(count);
        // The poses' offsets, scales and masks, read once for all frames.
        vector<iqmpose> poses;
        loopk(numbones) poses.add(iqmpose(f, f.hdr.ofs_poses + k * POSESIZE));
        loopj(int(count))
        {
            // Each frame's start is computed afresh, so channels no bone uses are stepped over.
            // With first 10, j 2 and 6 channels a frame, it lies 12 * 6 * 2 = 144 bytes into the
            // frames.
            uint channel = f.hdr.ofs_frames + (first + j) * f.hdr.num_framechannels * 2;
            dualquat *out = &skel->framebones[size_t(frame + j) * numbones];
            loopk(numbones)
            {
                const iqmpose &pose = poses[k];
                float v[9];
                loopl(9)
                {
                    v[l] = pose.offset[l];
                    if(pose.mask & (1 << l))
                    {
                        // A channel is a 16-bit step on the pose's scale: offset -2, scale 0.25
                        // and a stored 1000 give 248. Without its mask bit the value stays at the
                        // offset and uses no data. Values 6 to 8 do not enter the bone, but their
                        // channels must still be stepped over.
                        v[l] += f.u16(channel) * pose.scale[l];
                        channel += 2;
                    }
                }
                dualquat dq(mirroredrot(vec(v[3], v[4], v[5])), mirrored(vec(v[0], v[1], v[2])));
                if(const skeladjustment *adjust = iqm::adjustment(k)) adjust->adjust(dq);
                // The stored bone is parent base * local pose * own inverse base. In the bind pose
                // the first two make the bone's own base, so the result is the identity.
                dq.mul(skel->bones[k].invbase);
                if(skel->bones[k].parent >= 0) dq.mul(skel->bones[skel->bones[k].parent].base, dualquat(dq));
                // A rotation and its negated quaternion are the same turn. Each bone is matched to
                // its entry in the skeleton's first frame, so that blending between frames does
                // not take the long way round.
                dq.fixantipodal(skel->framebones[k]);
                out[k] = dq;
            }
        }
    }
    return true;
}

bool iqm::iqmmeshgroup::loadiqm(const char *filename, bool doloadmesh, bool doloadanim)
{
    stream *s = openfile(filename, "rb");
    if(!s) return false;
    iqmfile f(filename);
    bool ok = f.read(s) && f.checksections();
    // The stream can go at once, because read has copied the whole file into f, whose destructor
    // frees the buffer on return.
    delete s;
    if(ok && doloadmesh) ok = loadiqmmeshes(f);
    if(ok && doloadanim) ok = loadiqmanims(f);
    return ok;
}

skelmodel::skelanimspec *iqm::iqmmeshgroup::findanim(const char *name)
{
    if(strchr(name, ':')) return skel->findskelanim(name);
    return skel->findskelanim(name, ':');
}

// Takes "file:animation" or just a file name. If the skeleton lacks it, the part before the colon
// is opened, all its animations are loaded, and the search is repeated. An unknown animation in a
// good file therefore still gives null.
skelmodel::skelanimspec *iqm::iqmmeshgroup::loadanim(const char *animname)
{
    if(!animname) return nullptr;
    if(skelanimspec *sa = findanim(animname)) return sa;
    string filename;
    copystring(filename, animname);
    if(char *colon = strchr(filename, ':')) *colon = '\0';
    if(!loadiqm(filename, false, true)) return nullptr;
    return findanim(animname);
}

animmodel::meshgroup *iqm::loadmeshes(const char *name, const meshargs &args)
{
    // Only the meshes are taken here; animations wait until loadanim asks for them.
    return readgroup<iqmmeshgroup>(name, args, [&](iqmmeshgroup &g) { return g.loadiqm(name, true, false); });
}

bool iqm::loaddefaultparts() { return defaultpart(this, "iqm", meshargs()) != nullptr; }

namespace
{
    typedef skelcommands<iqm> iqmcommands;

    model *makeiqm(const char *name) { return new iqm(name); }
    // The constant exists for its initialiser, which registers the format when the program's
    // static objects are set up.
    const int iqmtype = addmodeltype(MDL_IQM, makeiqm);
}

namespace lua
{
    LE_reg iqmbinds[] = { MODELCOMMANDS(iqmcommands), SKELCOMMANDS(iqmcommands), { nullptr, nullptr } };
}
