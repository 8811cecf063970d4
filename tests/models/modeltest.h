// What the model tests share: a fresh script state and a scratch home
// directory for every test (the hardening tests' own), the fixture models
// as a package directory, and the counts of a loaded model's meshes,
// vertices, triangles, bones, frames, tags and animations.
#ifndef KORVEX_TEST_MODELTEST_H
#define KORVEX_TEST_MODELTEST_H

#include "animmodel.h"
#include "skelmodel.h"
#include "vertmodel.h"
#include "hardening.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace modeltest
{
    // The fixtures' folder, added once as a package directory.
    void usefixtures();

    struct meshcount
    {
        std::string name;
        int verts, tris;
        bool operator==(const meshcount &o) const { return name == o.name && verts == o.verts && tris == o.tris; }
    };

    struct counts
    {
        std::vector<meshcount> meshes;
        int bones = 0, frames = 0, tags = 0, anims = 0;
    };

    counts countsof(animmodel *m);
    std::string describe(const counts &c);

    // The skeleton of a skeletal model's first part.
    skelmodel::skeleton *skeletonof(animmodel *m);
}

// The hardening tests' fresh script state and scratch home, with the
// fixtures found and every model cleared after the test.
struct modelfixture : hardening
{
    void SetUp() override;
    void TearDown() override;

    // A file of the scratch home, folders made as needed.
    void writehome(const std::string &name, const std::string &contents);
    // Loads a model by name, keeping what it printed.
    animmodel *load(const std::string &name);
};

#endif
