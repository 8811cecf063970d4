// The fixture of the tests that draw a world frame: an empty world (as the
// vertex-array tests start), and a camera of the test's own in place of
// camera1, with the field of view given back afterwards.
#ifndef KORVEX_TEST_CAMERATEST_H
#define KORVEX_TEST_CAMERATEST_H

#include "vafixture.h"
#include "rendererseam.h"
#include "renderframe.h"
#include "physics.h"

struct cameratest : vaworlds::vatest
{
    dynent cam;
    dynent *oldcamera = nullptr;
    int oldfov = 0;

    void SetUp() override
    {
        vatest::SetUp();
        oldcamera = camera1;
        camera1 = &cam;
        oldfov = fov;
    }

    void TearDown() override
    {
        camera1 = oldcamera;
        fov = oldfov;
        curfov = fov;
        vatest::TearDown();
    }

    void place(const vec &o, float yaw, float pitch = 0)
    {
        cam.o = o;
        cam.yaw = yaw;
        cam.pitch = pitch;
        cam.roll = 0;
    }
};

#endif
