// Nothing of the project is weak: two definitions of one function must
// collide at link time, never quietly replace each other.
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(Programs, NoFunctionOrVariableIsWeak)
{
    testsupport::runresult found = testsupport::shell(
        std::string("cd '") + KORVEX_SOURCE_DIR + "' && grep -rnE '__attribute__ *\\(\\( *weak|#pragma +weak' "
        "--include='*.c' --include='*.cpp' --include='*.h' shared korvex engine fpsgame zendra lib tests fuzz bench tools");
    // grep exits with 1 when nothing matched.
    EXPECT_EQ(found.status, 1) << found.output;
}
