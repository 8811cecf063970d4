// Octree cells: the corner and face tables, allocation, corner access,
// lookups by position, beside a face and by material, and the repair of
// loaded subtrees.
#include <cmath>
#include <string>

#include "octaworld.h"
#include "stdoutcapture.h"

using namespace octatest;

// ---------------------------------------------------------------------------
// Tables

TEST(OctaTables, FaceCornersLieOnTheirFace)
{
    // Corner coordinates run from 0 to 8 within a cell, so the four corners of a face share 0 on
    // the low side of its dimension and 8 on the high side. For the top face dimcoord is 1 and z
    // must be 8.
    loop(o, 6) loopk(4)
    {
        const ivec &corner = cubecoords[fv[o][k]];
        EXPECT_EQ(corner[dimension(o)], dimcoord(o) * 8) << "face " << o << " corner " << k;
    }
}

TEST(OctaTables, FaceCornerMasksAreTheUnionOfTheirFaces)
{
    // The index has one bit for each of the six faces and the value one bit for each of the eight
    // corners. No face gives no corners, and all six faces together reach all eight.
    EXPECT_EQ(fvmasks[0], 0);
    EXPECT_EQ(fvmasks[63], 255);
    loop(m, 64)
    {
        int expect = 0;
        // A corner shared by two faces sets the same bit twice, which is why this is an or and not
        // a sum. Two adjacent faces give six corners, two opposite ones give eight.
        loop(o, 6) if(m & (1 << o)) loopk(4) expect |= 1 << fv[o][k];
        EXPECT_EQ(fvmasks[m], expect) << "mask " << m;
    }
}

// The edge of dimension d at (a along R[d], b along C[d]) joins the two
// corners with those coordinates; a face's bounding edges must have both
// ends on the face.
TEST(OctaTables, FaceEdgesBoundTheirFace)
{
    loop(o, 6)
    {
        int d = dimension(o);
        loopk(4)
        {
            // An edge number packs its dimension above two position bits. Edge 6 is 4 + 2, so it
            // runs along dimension 1 with a = 0 and b = 1.
            int e = faceedgesidx[o][k], ed = e >> 2, a = e & 1, b = (e >> 1) & 1;
            // An edge that bounds the face cannot run along the face's own dimension. Its
            // coordinate there is then the same at both ends, and testing the single point lo
            // covers the whole edge.
            EXPECT_NE(ed, d);
            ivec lo(ed, a * 8, b * 8, 0);
            EXPECT_EQ(lo[d], dimcoord(o) * 8) << "face " << o << " edge " << e;
        }
        EXPECT_EQ(faceedgesidx[o][0] >> 2, faceedgesidx[o][1] >> 2);
        EXPECT_EQ(faceedgesidx[o][2] >> 2, faceedgesidx[o][3] >> 2);
        // The rc order starts with the pair along the face's v axis.
        EXPECT_EQ(faceedgesrcidx[o][0] >> 2, R[d]);
        EXPECT_EQ(faceedgesrcidx[o][2] >> 2, C[d]);
        // Both tables must hold the same four edges in different orders. As the four differ from
        // each other, each finds one partner and the count is 4.
        int same = 0;
        loopk(4) loopj(4) if(faceedgesrcidx[o][k] == faceedgesidx[o][j]) same++;
        EXPECT_EQ(same, 4);
    }
}

// ---------------------------------------------------------------------------
// Allocation

struct OctaCells : worldtest {};

TEST_F(OctaCells, NewCellsAreBareLeavesOfTheGivenKind)
{
    // allocnodes counts arrays of eight cells, not single cells, so one call to newcubes raises it
    // by 1.
    int before = allocnodes;
    cube *c = newcubes(F_SOLID, MAT_WATER);
    EXPECT_EQ(allocnodes, before + 1);
    loopi(8)
    {
        EXPECT_EQ(c[i].children, nullptr);
        EXPECT_EQ(c[i].ext, nullptr);
        EXPECT_EQ(c[i].visible, 0);
        EXPECT_EQ(c[i].merged, 0);
        EXPECT_TRUE(isentirelysolid(c[i]));
        EXPECT_EQ(c[i].material, MAT_WATER);
        loopj(6) EXPECT_EQ(c[i].texture[j], DEFAULT_GEOM);
    }
    freeocta(c);
    EXPECT_EQ(allocnodes, before);
    // Freeing null is allowed and must leave the counter alone.
    freeocta(nullptr);
    EXPECT_EQ(allocnodes, before);
}

TEST_F(OctaCells, FamilySizeCountsTheWholeSubtree)
{
    // A leaf counts as 1, and each subdivision below the cell adds 8: 1, then 1 + 8 = 9, then 9 +
    // 8 = 17.
    cube &root = worldroot[0];
    EXPECT_EQ(familysize(root), 1);
    subdividecube(root);
    EXPECT_EQ(familysize(root), 9);
    subdividecube(root.children[3]);
    EXPECT_EQ(familysize(root), 17);
}

TEST_F(OctaCells, DiscardingChildrenReleasesTheSubtreeAndPicksTextures)
{
    cube &root = worldroot[0];
    int before = allocnodes;
    solidfaces(root);
    subdividecube(root);
    subdividecube(root.children[1]);
    loopi(8) settextures(root.children[i], 7);
    // The extension and its normals do not count in allocnodes, which still shows just the two
    // arrays made by the subdivisions.
    newcubeext(root.children[2]);
    newnormals(root.children[2]);
    EXPECT_EQ(allocnodes, before + 2);
    // With true the parent takes its textures from the children before they go, so the 7 given to
    // them ends up on all six sides.
    discardchildren(root, true);
    EXPECT_EQ(root.children, nullptr);
    EXPECT_EQ(allocnodes, before);
    loopi(6) EXPECT_EQ(root.texture[i], 7);
}

TEST_F(OctaCells, ExtensionIsMadeOnceAndStartsEmpty)
{
    cube &c = worldroot[5];
    cubeext *ext = newcubeext(c);
    // A second call hands back the existing extension, so code that needs one can ask for it
    // without losing what is already stored there.
    EXPECT_EQ(newcubeext(c), ext);
    EXPECT_EQ(ext->va, nullptr);
    EXPECT_EQ(ext->surfaces, nullptr);
    EXPECT_EQ(ext->normals, nullptr);
    EXPECT_EQ(ext->ents, nullptr);
    EXPECT_EQ(ext->merges, nullptr);
    // The empty value of tjoints is -1, unlike the pointers, so clearing the extension to zero
    // bytes alone would not give this state.
    EXPECT_EQ(ext->tjoints, -1);
    freecubeext(c);
    EXPECT_EQ(c.ext, nullptr);
}

// ---------------------------------------------------------------------------
// Corners

TEST(OctaCorners, CornerVectorsReadAndWriteTheEdgeNibbles)
{
    cube c;
    solidfaces(c);
    ivec p;
    getcubevector(c, 2, 1, 1, 1, p);
    EXPECT_EQ(p, ivec(8, 8, 8));
    // An edge byte keeps its start in the low nibble and its end in the high one. Moving the high
    // end of a full edge from 8 to 5 turns 0x80 into 0x50 and leaves the start at 0.
    setcubevector(c, 2, 1, 1, 1, ivec(5, 6, 7));
    // The corner at (1, 1, 1) is the high end of x edge 2z + y, y edge
    // 4 + 2x + z and z edge 8 + 2y + x.
    EXPECT_EQ(c.edges[3], 0x50);
    EXPECT_EQ(c.edges[7], 0x60);
    EXPECT_EQ(c.edges[11], 0x70);
    getcubevector(c, 2, 1, 1, 1, p);
    EXPECT_EQ(p, ivec(5, 6, 7));
    // In the frame of dimension 0 the corner (x, y, z) is (z, x, y) in world
    // axis order: x runs along R[0] = y, y along C[0] = z.
    getcubevector(c, 0, 1, 1, 1, p);
    EXPECT_EQ(p, ivec(5, 6, 7));
    // Only the corner arguments turn with the frame; the vector stays in world axis order. Corner
    // (1, 0, 0) in the frame of dimension 0 is (0, 1, 0) in the world, and it reads back there as
    // (3, 4, 2).
    setcubevector(c, 0, 1, 0, 0, ivec(3, 4, 2));
    getcubevector(c, 2, 0, 1, 0, p);
    EXPECT_EQ(p, ivec(3, 4, 2));
}

TEST(OctaCorners, OptifaceEmptiesOnlyZeroLengthDimensions)
{
    cube c;
    solidfaces(c);
    // All four z edges start and end at 4, so the cell has no height. The x edges are still full,
    // and the first optiface call, which gets only those, must not empty the cell.
    loopi(4) c.edges[8 + i] = 0x44;
    optiface(&c.edges[0], c);
    EXPECT_FALSE(isempty(c));
    optiface(&c.edges[8], c);
    EXPECT_TRUE(isempty(c));
}

// ---------------------------------------------------------------------------
// Lookups

struct OctaLookup : worldtest {};

TEST_F(OctaLookup, PointsOutsideTheWorldAreClamped)
{
    // A root index adds 1 for the high half in x, 2 in y and 4 in z. The point below is clamped to
    // (0, 0, 1023), which lies in root 4 with its origin at z = 512.
    cube &leaf = worldroot[4 | 0];
    ivec ro;
    int rsize;
    cube &c = lookupcube(-5, 0, worldsize + 7, 0, ro, rsize);
    EXPECT_EQ(&c, &leaf);
    EXPECT_EQ(ro, ivec(0, 0, 512));
    EXPECT_EQ(rsize, 512);
}

TEST_F(OctaLookup, PositiveSizeSubdividesDownToThatSize)
{
    makeworld(10, F_SOLID);
    int before = allocnodes;
    ivec ro;
    int rsize;
    cube &c = lookupcube(100, 200, 300, 8, ro, rsize);
    // Going from 512 to 8 takes six halvings, through 256, 128, 64, 32 and 16, and each adds one
    // array.
    EXPECT_EQ(allocnodes, before + 6);
    EXPECT_EQ(rsize, 8);
    // The origin is the position rounded down to a multiple of 8: 100 gives 96, 200 stays and 300
    // gives 296.
    EXPECT_EQ(ro, ivec(96, 200, 296));
    EXPECT_TRUE(isentirelysolid(c));
    EXPECT_EQ(c.children, nullptr);
    EXPECT_EQ(familysize(worldroot[0]), 1 + 6 * 8);
}

TEST_F(OctaLookup, NegativeSizeNeverCreatesCells)
{
    makeworld(10, F_SOLID);
    int before = allocnodes;
    ivec ro;
    int rsize;
    // A negative size is a limit for the descent, not a request. The root is a leaf, so the search
    // ends there at 512 although 8 was given.
    cube &c = lookupcube(100, 200, 300, -8, ro, rsize);
    EXPECT_EQ(&c, &worldroot[0]);
    EXPECT_EQ(rsize, 512);
    EXPECT_EQ(ro, ivec(0, 0, 0));
    EXPECT_EQ(allocnodes, before);

    cellat(64, 64, 64, 16);
    // The cell of 16 made above lies deeper than the limit of 32, so the search stops early at a
    // cell that still has children. Size 0 has no such limit and goes on to the leaf.
    cube &d = lookupcube(70, 70, 70, -32, ro, rsize);
    EXPECT_EQ(rsize, 32);
    EXPECT_EQ(ro, ivec(64, 64, 64));
    EXPECT_NE(d.children, nullptr);
    cube &e = lookupcube(70, 70, 70, 0, ro, rsize);
    EXPECT_EQ(rsize, 16);
    EXPECT_EQ(e.children, nullptr);
}

TEST_F(OctaLookup, NeighbourAcrossTheWorldBoundaryIsTheCellItself)
{
    cube &c = cellat(0, 16, 16, 16);
    ivec ro;
    int rsize;
    EXPECT_EQ(&neighbourcube(c, O_LEFT, 0, 16, 16, 16, ro, rsize), &c);
    // The reported origin is still the stepped one, 0 - 16 = -16, although the returned cell is
    // the starting one. Origin and cell do not belong together in this case.
    EXPECT_EQ(ro, ivec(-16, 16, 16));
    EXPECT_EQ(rsize, 16);

    cube &top = cellat(16, 16, worldsize - 16, 16);
    EXPECT_EQ(&neighbourcube(top, O_TOP, 16, 16, worldsize - 16, 16, ro, rsize), &top);
    EXPECT_EQ(ro, ivec(16, 16, worldsize));
}

TEST_F(OctaLookup, NeighbourBesideALargeLeafIsThatLeaf)
{
    // This subdivides root 0 alone. Root 1, which begins at x = 512, stays a leaf of 512, and the
    // step from 496 by 16 lands on it.
    cube &c = cellat(496, 0, 0, 16);
    ivec ro;
    int rsize;
    cube &n = neighbourcube(c, O_RIGHT, 496, 0, 0, 16, ro, rsize);
    EXPECT_EQ(&n, &worldroot[1]);
    EXPECT_EQ(ro, ivec(512, 0, 0));
    EXPECT_EQ(rsize, 512);
}

TEST_F(OctaLookup, NeighbourOfTheSameSizeKeepsItsChildren)
{
    // This splits the cell of 16 at x = 32 into eighths of size 8. The neighbour search must stop
    // at the size of the asking cell and not enter them.
    cellat(32, 0, 0, 8);
    cube &c = cellat(16, 0, 0, 16);
    ivec ro;
    int rsize;
    cube &n = neighbourcube(c, O_RIGHT, 16, 0, 0, 16, ro, rsize);
    EXPECT_EQ(rsize, 16);
    EXPECT_EQ(ro, ivec(32, 0, 0));
    EXPECT_NE(n.children, nullptr);
}

// A walker that pushes the arrays on the path to a cell must get the same
// neighbours as a search from the roots.
TEST_F(OctaLookup, NeighbourSearchFromTheWalkStackMatchesTheRootSearch)
{
    // These cells make the three walks below end at different sizes: 4 for the first point, 32 for
    // the second and 8 for the third. The second also has its right neighbour across x = 256,
    // where the paths part just below the root.
    cellat(200, 300, 100, 4);
    cellat(196, 300, 100, 4);
    cellat(200, 304, 100, 8);
    cellat(256, 300, 100, 8);
    const ivec cells[] = { ivec(200, 300, 100), ivec(252, 300, 100), ivec(200, 300, 104) };
    for(const ivec &p : cells)
    {
        // The path of arrays from the roots down to the cell of size 4.
        cube *path[MAXNEIGHBOURDEPTH];
        int depth = 0, scale = worldscale - 1;
        cube *arr = worldroot, *c = nullptr;
        for(;;)
        {
            // The array is stored before the descent, so path[0] is the root array and the last
            // entry is the array that holds the cell itself.
            path[depth++] = arr;
            c = &arr[((p.x >> scale) & 1) | (((p.y >> scale) & 1) << 1) | (((p.z >> scale) & 1) << 2)];
            if(scale == 2 || !c->children) break;
            arr = c->children;
            scale--;
        }
        int size = 1 << scale;
        // A walk can end on a leaf larger than 4, so the point is rounded down to that leaf's
        // origin. For (252, 300, 100) and size 32 this gives (224, 288, 96).
        ivec o = ivec(p).mask(~(size - 1));
        loop(orient, 6)
        {
            ivec ro1, ro2;
            int rs1, rs2;
            // A depth of -1 marks the stack as unused and makes this search start from the roots.
            neighbourdepth = -1;
            cube *n1 = &neighbourcube(*c, orient, o.x, o.y, o.z, size, ro1, rs1);
            loopi(depth) neighbourstack[i] = path[i];
            // neighbourdepth is the index of the last array on the stack, not their number, hence
            // depth - 1.
            neighbourdepth = depth - 1;
            cube *n2 = &neighbourcube(*c, orient, o.x, o.y, o.z, size, ro2, rs2);
            // The stack is global state. Left set, it would send later searches for other cells
            // along this cell's path.
            neighbourdepth = -1;
            EXPECT_EQ(n1, n2) << "orient " << orient;
            EXPECT_EQ(ro1, ro2);
            EXPECT_EQ(rs1, rs2);
        }
    }
}

TEST_F(OctaLookup, MaterialLookupAnswersAirOutsideTheWorld)
{
    cellat(8, 8, 8, 8).material = MAT_WATER;
    worldroot[7].material = MAT_LAVA;
    worldroot[6].material = MAT_GLASS;
    // Positions are truncated toward zero, so -0.5 becomes 0 and is inside while -1.5 becomes -1
    // and is outside. NaN and 1e30 have no int value at all in C++, so their range has to be
    // judged before any conversion.
    struct { vec p; int mat; } cases[] =
    {
        { vec(9.5f, 15.9f, 8.0f), MAT_WATER },
        { vec(16.0f, 8.0f, 8.0f), MAT_AIR },
        { vec(1000.0f, 1000.0f, 1023.5f), MAT_LAVA },
        { vec(1024.0f, 1000.0f, 1000.0f), MAT_AIR },
        { vec(-0.5f, 600.0f, 600.0f), MAT_GLASS },     // truncates into root 6
        { vec(-1.5f, 600.0f, 600.0f), MAT_AIR },
        { vec(700.0f, 700.0f, -2.0f), MAT_AIR },
        { vec(NAN, 700.0f, 700.0f), MAT_AIR },
        { vec(700.0f, 1e30f, 700.0f), MAT_AIR },
        { vec(700.0f, -1e30f, 700.0f), MAT_AIR },
    };
    for(auto &t : cases) EXPECT_EQ(lookupmaterial(t.p), t.mat) << t.p.x << " " << t.p.y << " " << t.p.z;
}

// ---------------------------------------------------------------------------
// Mipped textures

struct OctaMippedTexture : worldtest {};

TEST_F(OctaMippedTexture, TheFirstTextureSeenTwiceWins)
{
    // Without a repeat the first texture counts. Texture 0 is passed over even when it repeats, so
    // { 0, 0, 0, 4 } gives 4, and 1 is the answer when nothing else is left.
    struct { int tex[4]; int expect; } cases[] =
    {
        { { 5, 7, 5, 9 }, 5 },
        { { 5, 7, 9, 11 }, 5 },
        { { 0, 7, 9, 7 }, 7 },
        { { 0, 0, 0, 0 }, 1 },
        { { 0, 0, 0, 4 }, 4 },
    };
    for(auto &t : cases)
    {
        cube &c = worldroot[0];
        solidfaces(c);
        subdividecube(c);
        // The top side of dimension z: children with the z bit set, in the
        // order (x, y) = (0,0), (0,1), (1,0), (1,1).
        const int face[4] = { 4, 6, 5, 7 };
        loopi(4) c.children[face[i]].texture[O_TOP] = t.tex[i];
        EXPECT_EQ(getmippedtexture(c, O_TOP), t.expect);
        // The cell becomes a leaf again, so the next case subdivides it afresh.
        discardchildren(c);
    }
}

TEST_F(OctaMippedTexture, EmptyFaceChildrenAreSeenThrough)
{
    cube &c = worldroot[0];
    subdividecube(c);
    EXPECT_EQ(getmippedtexture(c, O_TOP), 1);
    // Child 1 lies in the lower layer at x = 1, y = 0, right under the empty child 5. Seen from
    // the top, its texture shows through the gap.
    solidfaces(c.children[1]);
    c.children[1].texture[O_TOP] = 12;
    EXPECT_EQ(getmippedtexture(c, O_TOP), 12);
}

// ---------------------------------------------------------------------------
// Repair of loaded subtrees

TEST(OctaValidate, InvalidOrDegenerateLeavesBecomeEmpty)
{
    struct { int edge; uchar value; bool empty; } cases[] =
    {
        { 0, 0x39, true },    // ends at 3 before it starts at 9
        { 5, 0x98, true },    // ends past 8
        { 7, 0xF0, true },
        { 3, 0x48, true },    // starts at 8 after it ends at 4
        { 2, 0x40, false },
        { 9, 0x84, false },
        { 11, 0x00, false },  // one edge of zero length leaves a shape
    };
    for(auto &t : cases)
    {
        cube *c = newcubes(F_SOLID);
        c[3].edges[t.edge] = t.value;
        validatec(c, 512);
        EXPECT_EQ(isempty(c[3]), t.empty) << "edge " << t.edge << " value " << int(t.value);
        // One bad edge byte empties its own leaf only; the other seven stay solid.
        loopi(8) if(i != 3) { EXPECT_TRUE(isentirelysolid(c[i])); }
        freeocta(c);
    }

    // Each byte here is valid alone, but all four z edges have zero length and the cell encloses
    // nothing.
    cube *c = newcubes(F_SOLID);
    loopi(4) c[0].edges[8 + i] = 0x44;
    validatec(c, 512);
    EXPECT_TRUE(isempty(c[0]));
    freeocta(c);
}

TEST(OctaValidate, ChildrenBelowUnitSizeBecomeASolidLeaf)
{
    int before = allocnodes;
    cube *c = newcubes(F_EMPTY);
    c[2].children = newcubes(F_EMPTY);
    c[2].children[0].children = newcubes(F_SOLID);
    // The size is that of the cells in the given array. Cells of 2 may have children of size 1,
    // but those may not be divided again, so the third array is freed and its parent turns solid,
    // although it was empty before.
    validatec(c, 2);
    EXPECT_NE(c[2].children, nullptr);
    EXPECT_EQ(c[2].children[0].children, nullptr);
    EXPECT_TRUE(isentirelysolid(c[2].children[0]));
    freeocta(c);
    EXPECT_EQ(allocnodes, before);
}

// ---------------------------------------------------------------------------
// The editor's cell report

TEST_F(OctaCells, PrintcubeReportsTheFaceWordsOfTheLookedUpCell)
{
    solidcell(32, 32, 32, 16);
    // The point (40, 40, 40) lies inside the cell that spans 32 to 48, so the report must show
    // that cell's origin and not the point. Each face word prints four edge bytes, 80 for each
    // full edge.
    lu = ivec(40, 40, 40);
    std::string out = capturestdout([] { printcube(); });
    EXPECT_NE(out.find("= (32, 32, 32) @ 16"), std::string::npos) << out;
    EXPECT_NE(out.find(" x  80808080"), std::string::npos) << out;
    EXPECT_NE(out.find(" y  80808080"), std::string::npos) << out;
    EXPECT_NE(out.find(" z  80808080"), std::string::npos) << out;
    EXPECT_EQ(lusize, 16);
}
