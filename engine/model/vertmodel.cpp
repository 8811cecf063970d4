// Vertex-animated meshes: their frames' normals and tangents, their bounds
// and collision triangles, and their groups' tags.
#include "vertmodel.h"
#include "modelnormals.h"

// Works on meshes whose frames lie one after another in a single array, vertex j of frame f at f *
// numverts + j, and on tags stored the same way. Normals and tangents are made per frame, with
// tangents relying on normals already being there. Bounds, collision triangles and tag transforms
// are taken from one chosen frame.
vertmodel::vertmesh::~vertmesh()
{
    DELETEA(verts);
    DELETEA(tcverts);
    DELETEA(bumpverts);
    DELETEA(tris);
}

// At least 1, even without a group, so callers can always use frame 0.
int vertmodel::vertmesh::numframes() const { return group ? max(((vertmeshgroup *)group)->numframes, 1) : 1; }

void vertmodel::vertmesh::smoothnorms(float limit, bool areaweight)
{
    // The angle limit applies to static meshes only; animated ones get plain normals for every
    // frame.
    if(numframes() == 1) modelnormals::smoothnorms(verts, numverts, tris, numtris, limit, areaweight);
    else buildnorms(areaweight);
}

void vertmodel::vertmesh::buildnorms(bool areaweight)
{
    loopi(numframes()) modelnormals::buildnorms(&verts[i * numverts], numverts, tris, numtris, areaweight);
}

void vertmodel::vertmesh::calctangents(bool areaweight)
{
    // Tangents that already exist are kept, so repeated calls cost nothing.
    if(bumpverts || !verts) return;
    int frames = numframes();
    bumpverts = new bumpvert[size_t(frames) * numverts];
    loopi(frames)
        modelnormals::calctangents(&bumpverts[i * numverts], &verts[i * numverts], tcverts, numverts, tris, numtris, areaweight);
}

void vertmodel::vertmesh::calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m)
{
    if(frame < 0 || frame >= numframes()) frame = 0;
    vert *fverts = &verts[frame * numverts];
    loopj(numverts)
    {
        vec v = m.transform(fverts[j].pos);
        // Only widens the box, so the caller must start it off.
        bbmin.min(v);
        bbmax.max(v);
    }
}

void vertmodel::vertmesh::gentris(int frame, Texture *tex, vector<BIH::tri> *out, const matrix3x4 &m)
{
    if(frame < 0 || frame >= numframes()) frame = 0;
    vert *fverts = &verts[frame * numverts];
    loopj(numtris)
    {
        // out is an array of two lists, the second for meshes that don't clip.
        BIH::tri &t = out[noclip ? 1 : 0].add();
        t.tex = tex;
        const tri &src = tris[j];
        vec *corners[3] = { &t.a, &t.b, &t.c };
        loopk(3)
        {
            *corners[k] = m.transform(fverts[src.vert[k]].pos);
            t.tc[2 * k] = tcverts[src.vert[k]].u;
            t.tc[2 * k + 1] = tcverts[src.vert[k]].v;
        }
    }
}

vertmodel::vertmeshgroup::~vertmeshgroup()
{
    releasebuffers();
    DELETEA(tags);
}

int vertmodel::vertmeshgroup::findtag(const char *name)
{
    if(!name) return -1;
    // Searches the first frame's tags only, so the result is an index within a frame.
    loopi(numtags) if(tags[i].name && !strcmp(tags[i].name, name)) return i;
    return -1;
}

void vertmodel::vertmeshgroup::concattagtransform(part *p, int frame, int i, const matrix3x4 &m, matrix3x4 &n)
{
    // Without such a tag the linked part simply gets the parent's matrix.
    if(i < 0 || i >= numtags || frame < 0 || frame >= max(numframes, 1)) { n = m; return; }
    n.mul(m, tags[frame * numtags + i].transform);
    n.translate(m.transformnormal(p->translate), p->model->scale);
}
