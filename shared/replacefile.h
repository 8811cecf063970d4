// Replacing a file whole. The new contents go to a file beside the target
// that takes the target's place only once every byte of it reached the
// disk: each write, the final flush and the close are judged, so a full
// disk or a file-size limit leaves the old file as it was.
#ifndef KORVEX_REPLACEFILE_H
#define KORVEX_REPLACEFILE_H

#include "cube.h"

struct filereplacement
{
    string target, temp;
    stream *f = nullptr;
    // Written whole and closed, waiting to take the target's place.
    bool pending = false;

    filereplacement() { target[0] = temp[0] = '\0'; }
    // A replacement never finished leaves the target alone.
    ~filereplacement() { finish(false); }

    // filepath is a name the system can open (findfile's result). Null when
    // it is empty, too long for its temporary name, or cannot be opened.
    stream *begin(const char *filepath, const char *mode);
    // Closes the new file; true when ok and all of it was written. It then
    // waits for finish, so that a file saved with others replaces its
    // target only once they were all written; otherwise it is removed.
    bool close(bool ok = true);
    // Closes the new file and moves it over the target when ok and all of
    // it was written; otherwise removes it. True when the target was replaced.
    bool finish(bool ok = true);

private:
    filereplacement(const filereplacement &);
    filereplacement &operator=(const filereplacement &);
};

#endif
