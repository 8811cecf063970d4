/*
 * Passes 0 to 127, and -1 only when allowall is set; everything else is logged under the caller's
 * label and answered false.
 */
#include "cube.h"
#include "clientnumber.h"

namespace MessageSystem
{
    bool validclientnumber(int cn, const char *what, bool allowall)
    {
        if((allowall && cn == ALLCLIENTS) || (cn >= 0 && cn < CLIENTSLOTS)) return true;
        logger::log(logger::ERROR, "%s: %d is not a client number (%s0 to %d); refused\r\n", what, cn,
                    allowall ? "-1 for all, or " : "", CLIENTSLOTS - 1);
        return false;
    }
}
