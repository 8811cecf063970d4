// Edits for scripts and the entity editor addressed by plain coordinates
// instead of the cursor selection, the request for a new logic entity at
// the selection, and the flag of unsaved changes that the quit path reads.
#ifndef KORVEX_EDITING_SYSTEM_H
#define KORVEX_EDITING_SYSTEM_H

#include "gamehooks.h"

struct CLogicEntity;

namespace EditingSystem
{
    extern const int cornerTranslators[6][4];

    bool checkCubeCoords(int x, int y, int z, int gridsize);
    void createCube(int x, int y, int z, int gridsize);
    void deleteCube(int x, int y, int z, int gridsize);
    void eraseGeometry();
    void setCubeTexture(int x, int y, int z, int gridsize, int face, int texture);
    void setCubeMaterial(int x, int y, int z, int gridsize, int material);
    void pushCubeCorner(int x, int y, int z, int gridsize, int face, int corner, int direction);
    CLogicEntity *getSelectedEntity();
}

#endif
