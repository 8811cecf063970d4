// The fixture world of the lighting tests with a home directory of its own,
// for the tests that save and load map files.
#ifndef KORVEX_TEST_LITMAPTEST_H
#define KORVEX_TEST_LITMAPTEST_H

#include "lightfixture.h"
#include "maptest.h"

namespace lighttest
{
    struct litmaptest : ::maptest::maptest
    {
        void SetUp() override
        {
            ::maptest::maptest::SetUp();
            buildworld();
        }
        void TearDown() override
        {
            clearworld();
            ::maptest::maptest::TearDown();
        }
    };
}

#endif
