// Stand-in for the editor's entity type lookup by name until the editor has
// it. Weak, so the editor's definition replaces it.
#include "entities.h"

__attribute__((weak)) int findtype(char *what)
{
    for(int i = 0; *entities::getname(i); i++) if(!strcmp(what, entities::getname(i))) return i;
    conoutf(CON_ERROR, "unknown entity type \"%s\"", what);
    return 0;
}
