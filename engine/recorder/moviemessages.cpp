// Messages of the recorder's threads, queued for the main thread.
#include "moviemessages.h"
#include "cube.h"
#include "iengine.h"

#include <mutex>

namespace
{
    struct moviemessage
    {
        int type;
        string text;
    };

    std::mutex messagelock;
    vector<moviemessage> pending;
}

void postmoviemessage(int type, const char *fmt, ...)
{
    moviemessage m;
    m.type = type;
    va_list args;
    va_start(args, fmt);
    vformatstring(m.text, fmt, args);
    va_end(args);
    // Locked only after formatting, so threads hold each other up just for the time of the add.
    std::lock_guard<std::mutex> lock(messagelock);
    pending.add(m);
}

void flushmoviemessages()
{
    vector<moviemessage> taken;
    {
        // The lock covers only taking the queue; printing happens after its release, so a slow
        // console does not stall the posting threads.
        std::lock_guard<std::mutex> lock(messagelock);
        taken.move(pending);
    }
    loopv(taken) conoutf(taken[i].type, "%s", taken[i].text);
}
