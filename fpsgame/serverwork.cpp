// What a remote client's messages may still cost the server.
#include "serverwork.h"

bool workallowance::left(int now)
{
    int64_t elapsed = max(now - stamp, 0);
    stamp = now;
    credit = min(credit + elapsed * 1000 / WORKSHARE, int64_t(WORKBURST));
    return credit > 0;
}
