// Releasing a body's ragdoll.
#include "cube.h"
#include "ragdoll.h"

void cleanragdoll(dynent *d)
{
    DELETEP(d->ragdoll);
}
