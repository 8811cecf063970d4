// The one wording of the stand-ins' notice.
#include "notbuilt.h"
#include "iengine.h"

void notbuilt(const char *command, const char *part)
{
    conoutf(CON_WARN, "%s: not built yet (%s)", command, part);
}
