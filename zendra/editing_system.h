// Edits for scripts and the entity editor addressed by plain coordinates
// instead of the cursor selection, the request for a new logic entity at
// the selection, and the flag of unsaved changes that the quit path reads.
#ifndef KORVEX_EDITING_SYSTEM_H
#define KORVEX_EDITING_SYSTEM_H

struct CLogicEntity;

namespace EditingSystem
{
    extern bool madeChanges;
    extern const int cornerTranslators[6][4];

    bool checkCubeCoords(int x, int y, int z, int gridsize);
    void createCube(int x, int y, int z, int gridsize);
    void deleteCube(int x, int y, int z, int gridsize);
    void eraseGeometry();
    void setCubeTexture(int x, int y, int z, int gridsize, int face, int texture);
    void setCubeMaterial(int x, int y, int z, int gridsize, int material);
    void pushCubeCorner(int x, int y, int z, int gridsize, int face, int corner, int direction);
    // A new logic entity at the selection: at its corner, or (atface) in
    // the open space before the selected face, where it can be seen and
    // lights the face.
    void newent(const char *_class, const char *stateData, bool atface = false);
    CLogicEntity *getSelectedEntity();
}

#endif
