// The server builds the same vertex arrays as the client, without a
// graphics driver: no buffer objects (the pool keeps memory copies), the
// fixed-function vertex layout (its renderpath is 0), no cube maps.
#include "vaneeds.h"

bool usebufferobjects() { return false; }
uint genbufferobject(int type, const void *data, int len) { return 0; }
void deletebufferobject(uint id) {}
bool readbufferobject(int type, uint id, size_t offset, void *dest, size_t len) { return false; }
bool shaderpath() { return false; }
bool ffenvmaps() { return false; }
