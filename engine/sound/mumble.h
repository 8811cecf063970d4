// The positional-audio link of the Mumble voice-chat program: a shared
// record, made by Mumble, into which the client writes the player's position
// and orientation every frame.
#ifndef KORVEX_MUMBLE_H
#define KORVEX_MUMBLE_H

#include "cube.h"

// The record as Mumble reads it. Positions are in metres (eight world units)
// in Mumble's frame: the engine's z up becomes the second axis, its y the
// third, and its x is negated. The record is 556 bytes: the application's
// name is 256 UTF-16 characters.
struct MumbleInfo
{
    int version, timestamp;
    vec pos, front, top;
    char16_t name[256];
};

static_assert(sizeof(vec) == 3 * sizeof(float), "the record holds plain float triples");
static_assert(sizeof(MumbleInfo) == 556, "Mumble reads a 556-byte record");

extern int &mumble;

void initmumble();
void closemumble();
void updatemumble();

// The three vectors published for a body at o looking along yaw and pitch.
void mumbleframe(const vec &o, float yaw, float pitch, vec &pos, vec &front, vec &top);

#endif
