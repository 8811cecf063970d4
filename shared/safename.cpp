// Relative names that stay where they are put.
#include "safename.h"

#include <cstring>

static bool isseparator(char c) { return c == '/' || c == '\\'; }

static bool absolutename(const char *name)
{
    if(isseparator(name[0])) return true;
    // "C:..." names a drive on the platform the data tree comes from.
    return name[0] && name[1] == ':';
}

// Walks the components between separators and refuses a ".." one.
static bool climbsout(const char *name)
{
    for(const char *c = name; *c;)
    {
        size_t len = strcspn(c, "/\\");
        if(len == 2 && c[0] == '.' && c[1] == '.') return true;
        c += len;
        while(isseparator(*c)) c++;
    }
    return false;
}

bool saferelativename(const char *name)
{
    if(!name || !name[0]) return false;
    return !absolutename(name) && !climbsout(name);
}
