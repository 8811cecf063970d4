// The batches of a render pass that collects its model draws: one batch per
// model holding its instances, drawn model by model when the pass ends
// (modelbatch.cpp); the draw front end (rendermodel.cpp) fills them.
#ifndef KORVEX_MODELBATCH_H
#define KORVEX_MODELBATCH_H

#include "model.h"

struct occludequery;

struct batchedmodel
{
    vec pos, color, dir;
    int anim;
    float yaw, pitch, transparent;
    int basetime, basetime2, flags;
    dynent *d;
    int attached;
    occludequery *query;
};

struct modelbatch
{
    model *m;
    int flags;
    vector<batchedmodel> batched;
};

// The batches in use in this pass; -1 when no pass collects (draws go at once).
extern int numbatches;
// Copies of the batched instances' attachment lists, each ended by its null tag.
extern vector<modelattach> modelattached;
// The occlusion query of the octree node whose map models are collected.
extern occludequery *modelquery;

modelbatch *addbatchedmodel(model *m);
// Frees the batches kept from pass to pass, once every model goes (between
// passes only); the server's forms have none.
void clearmodelbatches();
void renderbatchedmodel(model *m, batchedmodel &b);
// A query for an entity hidden before: its box drawn under a new query.
void rendermodelquery(model *m, dynent *d, const vec &center, float radius);

#endif
