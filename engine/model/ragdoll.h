// Ragdolls: the description a skeletal model's script gives (point masses,
// triangles between them, distance and rotation limits, joints binding
// bones to triangles) and the state of one body's ragdoll, advanced by
// verlet steps with gravity, friction, world collision and constraint
// relaxation.
#ifndef KORVEX_RAGDOLL_H
#define KORVEX_RAGDOLL_H

#include "cube.h"

struct ragdollskel
{
    struct vert
    {
        vec pos;
        float radius, weight;
    };
    struct tri { int vert[3]; };
    struct distlimit
    {
        int vert[2];
        float mindist, maxdist;
    };
    struct rotlimit
    {
        int tri[2];
        float maxangle;
        matrix3x3 middle;
    };
    struct rotfriction
    {
        int tri[2];
        matrix3x3 middle;
    };
    struct joint
    {
        int bone, tri, vert[3];
        float weight;
        matrix3x4 orient;
    };
    struct reljoint { int bone, parent; };

    bool loaded, animjoints;
    int eye;
    vector<vert> verts;
    vector<tri> tris;
    vector<distlimit> distlimits;
    vector<rotlimit> rotlimits;
    vector<rotfriction> rotfrictions;
    vector<joint> joints;
    vector<reljoint> reljoints;
    // Set up, the description refers only to its own vertices and triangles
    // and to bones below the count it was checked against; otherwise the
    // ragdoll is disabled (no body gets one).
    bool valid;

    ragdollskel() : loaded(false), animjoints(false), eye(-1), valid(false) {}

    // Checks the indices against numbones bones, then computes the joints'
    // weights and frames and the friction pairs; loaded either way.
    void setup(int numbones);
    bool check(int numbones) const;
    void setupjoints();
    void setuprotfrictions();
    void addreljoint(int bone, int parent);
};

struct ragdolldata
{
    struct vert
    {
        vec oldpos, pos, newpos;
        float weight;
        bool collided;

        vert() : oldpos(0, 0, 0), pos(0, 0, 0), newpos(0, 0, 0), weight(0), collided(false) {}
    };

    ragdollskel *skel;
    int millis, collidemillis, collisions, floating, lastmove;
    vec offset, center;
    float radius, timestep, scale;
    vert *verts;
    matrix3x3 *tris;
    matrix3x4 *animjoints, *reljoints;

    explicit ragdolldata(ragdollskel *skel = nullptr, float scale = 1);
    ~ragdolldata();
    ragdolldata(const ragdolldata &) = delete;
    ragdolldata &operator=(const ragdolldata &) = delete;

    void init(dynent *d);
    void move(dynent *pl, float ts);
    void calctris();
    void calcboundsphere();
    void constrain();
    void constraindist();
    void constrainrot();
    void applyrotlimit(int t1, int t2, float angle, const vec &axis);
    void calcrotfriction();
    void applyrotfriction(float ts);
    void updatepos();
    bool collidevert(const vec &pos, const vec &dir, float radius);
    // The frame of triangle t from the current vertex positions.
    void calctri(int t, matrix3x3 &m) const;
    vec tricenter(int t) const;
    vec eyepos() const;
    // The angle and axis of the relative rotation of two triangles through
    // middle; false when the axis cannot be found.
    bool relrotation(const matrix3x3 &t0, const matrix3x3 &middle, const matrix3x3 &t1, float &angle, vec &axis) const;
};

#endif
