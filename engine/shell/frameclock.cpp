// The frame clock: advanced once per main-loop iteration (client) or server
// slice. The client starts its millisecond stamps at 1, the server at 0.
#include "cube.h"

#ifdef CLIENT
int curtime = 0, lastmillis = 1, totalmillis = 1;
#else
int curtime = 0, lastmillis = 0, totalmillis = 0;
#endif

// SDL tick count at which the client's clock started; tools::currtime()
// counts from here.
int clockrealbase = 0;
