// Renderers of particles kept in lists and drawn one at a time: texts,
// meters, lightning and fireballs. Nodes come from one pool that only grows.
#ifndef KORVEX_LISTRENDERER_H
#define KORVEX_LISTRENDERER_H

#include "particles.h"

struct listrenderer : partrenderer
{
    listparticle *list = nullptr;

    using partrenderer::partrenderer;

    void reset() override;
    void resettracked(physent *owner) override;
    particle *addpart(const vec &o, const vec &d, int fade, int color, float size, int gravity, int grow) override;
    void render() override;
    bool haswork() override { return list != nullptr; }
    int count() override;
    const particle *particleat(int i) override;

    // A particle leaves the list (faded or reset).
    virtual void cleanup(listparticle *p) {}
    virtual void startrender() {}
    virtual void endrender() {}
    virtual void renderpart(listparticle *p, const vec &o, const vec &d, int blend, int ts, const bvec &color) = 0;
    using partrenderer::cleanup;
};

// Turns the model-view matrix so that x runs right and y down on screen at
// o, in units of size/80.
void facecamera(const vec &o, float size);

#endif
