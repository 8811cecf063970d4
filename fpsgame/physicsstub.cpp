// Stand-in for ragdolls until models simulate them: a body's ragdoll never
// moves.
#include "game.h"

void moveragdoll(dynent *d) {}
