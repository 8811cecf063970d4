// The Wavefront OBJ format: static meshes of "v", "vt", "vn", "f" and "g"
// lines into one frame of a vertex-animated group, its script commands and
// its default part ("tris.obj" with "skin.jpg" or "skin.png" beside it). A
// file with no face to draw (points and lines are not drawn) or in UTF-16
// is refused.
#include "formatcommands.h"
#include "modelregistry.h"
#include "modelnormals.h"
#include "vertmodel.h"

#include <cctype>

namespace
{
    // A face corner: its position, texture and normal indices (-1 none).
    struct cornerkey { int pos, tc, norm; };

    // Equal keys must hash alike, so this uses the same three fields as htcmp. The casts make an
    // absent index of -1 wrap as unsigned. For example (2, 1, 0) gives 62 ^ 131 ^ 0 = 189.
    inline uint hthash(const cornerkey &k) { return uint(k.pos) * 31u ^ uint(k.tc) * 131u ^ uint(k.norm) * 8191u; }
    // All three indices must match, so one position used with two texture coordinates becomes two
    // vertices.
    inline bool htcmp(const cornerkey &a, const cornerkey &b) { return a.pos == b.pos && a.tc == b.tc && a.norm == b.norm; }
}

struct obj : vertmodel, vertloader<obj>
{
    static const bool MIRRORTRANSLATE = true;

    explicit obj(const char *name) : vertmodel(name) {}

    static const char *formatname() { return "obj"; }
    int type() const override { return MDL_OBJ; }
    bool load() override { return loadformatmodel(this); }
    meshgroup *loadmeshes(const char *name, const meshargs &args) override;
    bool loaddefaultparts() override;

    struct objmeshgroup : vertmeshgroup
    {
        bool load(const char *filename, float smooth);
        static void parsevert(const char *s, vector<vec> &out);
    };
};

namespace
{
    // A number of a line; what is no finite number reads as 0.
    float readnumber(const char *&s, bool &read)
    {
        char *end;
        double v = strtod(s, &end);
        // When strtod finds no number it leaves end at s, so read is false and the caller's
        // pointer stays where it was.
        read = end != s;
        s = end;
        // The bound keeps the value well inside the range of a float before the cast. A number
        // that is too big still counts as read: "1e40 2 3" becomes 0, 2, 3.
        return read && std::isfinite(v) && fabs(v) < 1e30 ? float(v) : 0;
    }

    // An index of a face corner: positive from the first element, negative
    // from the end of what was read so far; -1 when there is none.
    int cornerindex(const char *&s, int len)
    {
        // strtol skips leading spaces, so without this test an empty field, as in "3/ 5", would
        // take the 5 of the next corner.
        if(*s == '/' || !*s || isspace(uchar(*s))) return -1;
        char *end;
        long v = strtol(s, &end, 10);
        if(end == s) return -1;
        s = end;
        // With 8 elements read, 1 gives 0, 8 gives 7, -1 gives 7 and -8 gives 0. The index 0 does
        // not exist in OBJ and gives -1.
        long i = v > 0 ? v - 1 : (v < 0 ? len + v : -1);
        // A result other than -1 can be used on the list without another check. A face that names
        // an element defined further down the file gets -1.
        return i >= 0 && i < len ? int(i) : -1;
    }

    // The state of one file: the attributes read so far and the mesh being
    // filled.
    struct objreader
    {
        obj::objmeshgroup &group;
        float smooth;
        // These lists run through the whole file and are not emptied between meshes, because OBJ
        // indices keep counting across groups.
        vector<vec> positions, tcs, normals;
        string groupname;
        // Null between meshes. The first face after a group line makes the next one, so a group
        // without faces adds no mesh.
        vertmodel::vertmesh *mesh;
        hashtable<cornerkey, int> corners;
        vector<vertmodel::vert> verts;
        vector<vertmodel::tcvert> tcverts;
        vector<vertmodel::tri> tris;
        // Set by corner when a mesh is full; load tests it after each line and then refuses the
        // file.
        bool toomany;
        // The first counts finished triangles, not "f" lines; the second only chooses the wording
        // of the refusal.
        int faces, pointsorlines;

        objreader(obj::objmeshgroup &group, float smooth)
            : group(group), smooth(smooth), mesh(nullptr), corners(1024), toomany(false), faces(0), pointsorlines(0)
        {
            groupname[0] = '\0';
        }

        void startmesh()
        {
            // The mesh joins the group before its counts and arrays are filled in, so finishmesh
            // has to follow, even when reading stops early.
            mesh = new vertmodel::vertmesh;
            mesh->group = &group;
            if(groupname[0]) mesh->name = newstring(groupname);
            group.meshes.add(mesh);
            // Vertex indices are local to a mesh, so the corner map must be emptied together with
            // the vertices it points to.
            corners.clear();
            verts.shrink(0);
            tcverts.shrink(0);
            tris.shrink(0);
        }

        void finishmesh()
        {
            // Makes a call without an open mesh harmless, as with two group lines in a row or a
            // file without faces.
            if(!mesh) return;
            mesh->numverts = verts.length();
            mesh->numtris = tris.length();
            mesh->verts = newarray<vertmodel::vert>(max(verts.length(), 1));
            mesh->tcverts = newarray<vertmodel::tcvert>(max(tcverts.length(), 1));
            mesh->tris = newarray<vertmodel::tri>(max(tris.length(), 1));
            if(verts.length()) memcpy(mesh->verts, verts.getbuf(), verts.length() * sizeof(vertmodel::vert));
            if(tcverts.length()) memcpy(mesh->tcverts, tcverts.getbuf(), tcverts.length() * sizeof(vertmodel::tcvert));
            if(tris.length()) memcpy(mesh->tris, tris.getbuf(), tris.length() * sizeof(vertmodel::tri));
            // Normals are computed only when the file has given none so far. A smooth of at most 1
            // goes to smoothnorms as its limit; a larger one, such as the 2 of loaddefaultparts,
            // selects buildnorms.
            if(normals.empty())
            {
                if(smooth <= 1) mesh->smoothnorms(smooth);
                else mesh->buildnorms();
            }
            faces += tris.length();
            mesh = nullptr;
        }

        // Turns OBJ axes, with y up, into the engine's, with z up: (1, 2, 3) becomes (3, -1, 2).
        // This also mirrors the shape, which face makes up for by reversing the corner order.
        static vec convert(const vec &v) { return vec(v.z, -v.x, v.y); }

        // The vertex of a corner, added on first use; -1 when the mesh is full.
        int corner(const cornerkey &k)
        {
            if(int *found = corners.access(k)) return *found;
            // Triangles store indices as ushort, so 65535 is the last one that fits. A corner
            // already in the map is still found when the mesh is full.
            if(verts.length() >= 0x10000)
            {
                toomany = true;
                return -1;
            }
            vertmodel::vert &v = verts.add();
            v.pos = k.pos >= 0 ? convert(positions[k.pos]) : vec(0, 0, 0);
            v.norm = k.norm >= 0 ? convert(normals[k.norm]) : vec(0, 0, 0);
            // Grows in step with verts, so one index serves both arrays.
            vertmodel::tcvert &tc = tcverts.add();
            if(k.tc >= 0)
            {
                tc.u = tcs[k.tc].x;
                // The vertical texture axis is flipped: 0.25 in the file becomes 0.75.
                tc.v = 1 - tcs[k.tc].y;
            }
            else tc.u = tc.v = 0;
            int index = verts.length() - 1;
            corners[k] = index;
            return index;
        }

        void face(const char *s)
        {
            if(!mesh) startmesh();
            // A polygon is cut into a fan around its first corner. Corners a, b, c, d give the
            // triangles c b a and d c a; fewer than three corners give none.
            int first = -1, prev = -1;
            for(;;)
            {
                while(isspace(uchar(*s))) s++;
                // A token that cannot start a corner, such as a trailing "#" comment, ends the
                // face; the triangles made before it stay.
                if(!*s || (!isdigit(uchar(*s)) && *s != '-' && *s != '+' && *s != '/')) break;
                cornerkey k;
                k.pos = cornerindex(s, positions.length());
                k.tc = k.norm = -1;
                // Takes "7", "7/2", "7//3" and "7/2/3". In "7//3" the texture field is empty, so
                // cornerindex returns -1 without moving and the second slash leads on to the
                // normal.
                if(*s == '/')
                {
                    s++;
                    k.tc = cornerindex(s, tcs.length());
                    if(*s == '/')
                    {
                        s++;
                        k.norm = cornerindex(s, normals.length());
                    }
                }
                // Whatever else the token holds ends the face.
                if(*s && !isspace(uchar(*s))) break;
                int v = corner(k);
                if(v < 0) break;
                if(first < 0) first = v;
                else if(prev < 0) prev = v;
                else
                {
                    vertmodel::tri &t = tris.add();
                    // Stored in reverse of the file's order, because convert mirrors the positions
                    // and the winding would otherwise turn inside out.
                    t.vert[0] = ushort(v);
                    t.vert[1] = ushort(prev);
                    t.vert[2] = ushort(first);
                    prev = v;
                }
            }
        }

        void line(char *buf)
        {
            char *c = buf;
            while(isspace(uchar(*c))) c++;
            switch(*c)
            {
                case 'g':
                {
                    // The open mesh is closed before the name changes; startmesh gives the new
                    // name to the next mesh when a face arrives.
                    finishmesh();
                    char *name = c + 1;
                    while(*name && !isspace(uchar(*name))) name++;
                    while(isspace(uchar(*name))) name++;
                    // Trailing space is cut off but inner spaces stay, so "g  left arm " names the
                    // group "left arm".
                    char *end = name + strlen(name);
                    while(end > name && isspace(uchar(end[-1]))) *--end = '\0';
                    copystring(groupname, name);
                    break;
                }
                case 'v':
                    if(isspace(uchar(c[1]))) obj::objmeshgroup::parsevert(c, positions);
                    else if(c[1] == 't' && (isspace(uchar(c[2])) || !c[2])) obj::objmeshgroup::parsevert(c, tcs);
                    else if(c[1] == 'n' && (isspace(uchar(c[2])) || !c[2])) obj::objmeshgroup::parsevert(c, normals);
                    break;
                case 'f':
                    if(!c[1] || isspace(uchar(c[1]))) face(c + 1);
                    break;
                case 'p': case 'l':
                    if(!c[1] || isspace(uchar(c[1]))) pointsorlines++;
                    break;
            }
        }
    };
}

void obj::objmeshgroup::parsevert(const char *s, vector<vec> &out)
{
    // An element is added even for a malformed line, since skipping one would shift every later
    // index. Components that are not read stay 0: "vt 0.5 0.25" gives (0.5, 0.25, 0), and a fourth
    // number is ignored.
    vec &v = out.add(vec(0, 0, 0));
    while(isalpha(uchar(*s))) s++;
    loopi(3)
    {
        while(isspace(uchar(*s))) s++;
        if(!*s) break;
        bool read;
        v[i] = readnumber(s, read);
        if(!read) break;
    }
}

namespace
{
    // OBJ files are text of ASCII or UTF-8; one in UTF-16 (with its byte
    // order mark, or a NUL byte beside each character) reads as nothing.
    bool utf16(const uchar *head, int len)
    {
        if(len < 2) return false;
        if((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)) return true;
        return !head[0] != !head[1];
    }

    // What the file lacks to be a model, or null.
    const char *unusable(const objreader &reader)
    {
        if(reader.faces) return nullptr;
        return reader.pointsorlines ? "it holds only points and lines, no faces to draw" : "it holds no faces to draw";
    }
}

bool obj::objmeshgroup::load(const char *filename, float smooth)
{
    size_t len = strlen(filename);
    // The length test comes first so that the suffix pointer cannot fall before the start of the
    // name.
    if(len < 4 || strcasecmp(filename + len - 4, ".obj")) return false;
    stream *file = openfile(filename, "rb");
    if(!file) return false;
    uchar head[3] = {};
    int headlen = file->read(head, 3);
    if(utf16(head, headlen))
    {
        delete file;
        conoutf(CON_ERROR, "%s: it is UTF-16 text, and OBJ files are read as ASCII or UTF-8; refusing it", filename);
        return false;
    }
    // A byte-order mark that other tools put before UTF-8 text is skipped.
    bool utf8mark = headlen == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    // The bytes read for the check belong to the first line, so reading goes back to the start, or
    // to just after the mark.
    if(!file->seek(utf8mark ? 3 : 0, SEEK_SET))
    {
        delete file;
        conoutf(CON_ERROR, "%s could not be read", filename);
        return false;
    }
    name = newstring(filename);
    numframes = 1;
    objreader reader(*this, smooth);
    char buf[512];
    while(file->getline(buf, sizeof(buf)))
    {
        reader.line(buf);
        if(reader.toomany) break;
    }
    // No group line follows the last mesh, so it is closed here. This must come before unusable,
    // which relies on the triangle count that finishmesh adds up.
    reader.finishmesh();
    delete file;
    if(reader.toomany)
    {
        conoutf(CON_ERROR, "%s: a mesh of more than 65536 vertices is refused", filename);
        return false;
    }
    if(const char *why = unusable(reader))
    {
        conoutf(CON_ERROR, "%s: %s; refusing it", filename, why);
        return false;
    }
    // The limit in corner holds for one mesh; this one holds for their sum. Two meshes of 40000
    // vertices pass the first and are refused here.
    int total = 0;
    loopv(meshes) total += ((vertmesh *)meshes[i])->numverts;
    if(total > 0x10000)
    {
        conoutf(CON_ERROR, "%s: more than 65536 vertices are refused", filename);
        return false;
    }
    return true;
}

animmodel::meshgroup *obj::loadmeshes(const char *name, const meshargs &args)
{
    objmeshgroup *group = new objmeshgroup;
    if(!group->load(name, float(args.smooth)))
    {
        // A refused file may already have added meshes to the group, so the whole group is dropped
        // and the caller gets null.
        delete group;
        return nullptr;
    }
    return group;
}

bool obj::loaddefaultparts()
{
    part *p = new part(this, 0);
    parts.add(p);
    const char *pname = parentdir(name());
    string parent;
    copystring(parent, pname);
    defformatstring(first)("data/models/%s/tris.obj", name());
    string mesh;
    // path is given a copy, so that first keeps the name for the message below.
    copystring(mesh, first);
    p->meshes = sharemeshes(path(mesh), meshargs(nullptr, 2));
    if(!p->meshes)
    {
        // Without a mesh of its own, the model takes the one in its parent directory, and loadskin
        // falls back to the same place.
        defformatstring(second)("data/models/%s/tris.obj", parent);
        copystring(mesh, second);
        p->meshes = sharemeshes(path(mesh), meshargs(nullptr, 2));
        if(!p->meshes) return false;
    }
    Texture *skin, *masks;
    loadskin(name(), parent, skin, masks);
    p->initskins(skin, masks);
    // In the server both are null, and the first test keeps it from reporting a missing skin. On
    // the client the model still loads, with the placeholder.
    if(modelnotexture() && skin == modelnotexture())
    {
        string tried;
        copystring(tried, first);
        conoutf("could not load model skin for %s", path(tried));
    }
    return true;
}

namespace
{
    typedef modelcommands<obj, vertmodel::vertmesh> objcommands;

    void objload(lua::lua_Engine &e)
    {
        const char *file = formatcommands::text(e, 1);
        float smooth = formatcommands::smoothlimit(e.get<float>(2));
        obj *m = obj::loading;
        if(!m) { objcommands::notloading(); return; }
        defformatstring(filename)("%s/%s", obj::dir, file);
        animmodel::part *p = new animmodel::part(m, m->parts.length());
        m->parts.add(p);
        // Only the first part, index 0, keeps its pitch settings from construction; later ones
        // start with no pitch of their own until a pitch command sets it.
        if(p->index) p->pitchscale = p->pitchoffset = p->pitchmin = p->pitchmax = 0;
        string name;
        if(formatcommands::scriptfile(obj::dir, file, name)) p->meshes = m->sharemeshes(name, meshargs(nullptr, smooth));
        if(!p->meshes) conoutf("could not load %s", filename);
        else p->initskins(modelnotexture(), modelnotexture());
    }

    void objpitch(lua::lua_Engine &e)
    {
        float scale = e.get<float>(1), offset = e.get<float>(2), lo = e.get<float>(3), hi = e.get<float>(4);
        animmodel::part *p = objcommands::lastpart();
        // Applies to the part added last, so a script calls pitch after the load it is meant for.
        if(p) formatcommands::pitchrule(scale, offset, lo, hi, p->pitchscale, p->pitchoffset, p->pitchmin, p->pitchmax);
    }

    model *makeobj(const char *name) { return new obj(name); }
    // Initializing this constant is what registers the format at program start.
    const int objtype = addmodeltype(MDL_OBJ, makeobj);
}

namespace lua
{
    // The shared model commands come first, then the two of this format; the null pair marks the
    // end of the table.
    LE_reg objbinds[] = { MODELCOMMANDS(objcommands), { "load", objload }, { "pitch", objpitch }, { nullptr, nullptr } };
}
