// The ragdoll state of a body. The ragdoll simulation of the model code fills
// this record in; until then a body's ragdoll is only owned and released.
#ifndef KORVEX_RAGDOLL_H
#define KORVEX_RAGDOLL_H

struct ragdolldata
{
};

#endif
