// Stand-in for the local server launcher until it exists: no server process
// is started, so there is nothing to connect to.
#include "localserverseam.h"

namespace local_server
{
    void try_connect() {}
}
