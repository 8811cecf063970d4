// The server program has no client session: it is never logged in to a
// server and runs no scenario of its own as a client.
#include "clientsession.h"

namespace ClientSystem
{
    bool scenarioStarted() { return false; }
}
