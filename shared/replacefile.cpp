/*
 * begin opens a temporary file beside the target, close judges the writing, and finish renames or
 * removes it.
 */
#include "replacefile.h"
#include "platform.h"

stream *filereplacement::begin(const char *filepath, const char *mode)
{
    // Drops an unfinished earlier replacement while temp still names its file.
    finish(false);
    // A cut name could be some other file, the target itself included.
    if(!filepath || !filepath[0] || strlen(filepath) + strlen(".tmp") >= sizeof(temp)) return nullptr;
    copystring(target, filepath);
    formatstring(temp)("%s.tmp", target);
    FILE *file = platform::openfile(temp, mode);
    if(file) f = new filestream(file);
    return f;
}

bool filereplacement::close(bool ok)
{
    if(!f) return pending;
    f->close();
    ok = ok && !f->failed();
    DELETEP(f);
    pending = ok;
    if(!ok) platform::removefile(temp);
    return ok;
}

bool filereplacement::finish(bool ok)
{
    // A file already pending passes even when ok is false, and is then removed below.
    if(!close(ok)) return false;
    pending = false;
    if(ok && platform::renamefile(temp, target)) return true;
    platform::removefile(temp);
    return false;
}
