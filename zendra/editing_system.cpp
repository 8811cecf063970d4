// Edits of single cubes for scripts: each builds a one-cube selection and
// runs the ordinary edit operation with local set, so it takes an undo step
// and is announced to the other players like a cursor edit.
#include "editing_system.h"
#include "cube.h"
#include "editor.h"
#include "entedit.h"
#include "entities.h"
#include "kx_logger.h"
#include "logic_system.h"
#include "messages.h"
#include "octa.h"
#include "octaedit.h"
#include "renderer.h"
#include "world.h"

namespace EditingSystem
{
    bool madeChanges = false;

    // For a face and a corner as scripts count them, the selection's corner.
    const int cornerTranslators[6][4] = {
        { 2, 3, 0, 1 },
        { 3, 2, 1, 0 },
        { 3, 1, 2, 0 },
        { 1, 3, 0, 2 },
        { 0, 1, 2, 3 },
        { 0, 1, 2, 3 },
    };

    bool checkCubeCoords(int x, int y, int z, int gridsize)
    {
        int size = getworldsize();
        if(gridsize < 1 || gridsize > size || (gridsize & (gridsize - 1))) return false;
        if(x % gridsize || y % gridsize || z % gridsize) return false;
        return x >= 0 && y >= 0 && z >= 0 && x < size && y < size && z < size;
    }

    // The coordinates of a cube call, checked; a cube as large as the world
    // has no selection an edit could walk.
    static bool goodcoords(const char *call, int x, int y, int z, int gridsize)
    {
        if(checkCubeCoords(x, y, z, gridsize) && gridsize < getworldsize()) return true;
        logger::log(logger::ERROR, "Bad cube coordinates to %s: %d,%d,%d : %d\r\n", call, x, y, z, gridsize);
        return false;
    }

    static selinfo onecube(int x, int y, int z, int gridsize, int orient = O_TOP, int corner = 1)
    {
        selinfo s;
        s.corner = corner;
        s.cx = s.cy = 0;
        s.cxs = s.cys = 2;
        s.o = ivec(x, y, z);
        s.s = ivec(1, 1, 1);
        s.grid = gridsize;
        s.orient = orient;
        return s;
    }

    void createCube(int x, int y, int z, int gridsize)
    {
        logger::log(logger::DEBUG, "createCube: %d,%d,%d  --  %d\r\n", x, y, z, gridsize);
        if(!goodcoords("createCube", x, y, z, gridsize)) return;
        // Grown out of the cell below, or above when there is none below.
        selinfo s = z - gridsize >= 0 ? onecube(x, y, z - gridsize, gridsize, O_TOP)
                                      : onecube(x, y, z + gridsize, gridsize, O_BOTTOM);
        mpeditface(-1, 1, s, true);
    }

    void deleteCube(int x, int y, int z, int gridsize)
    {
        if(!goodcoords("deleteCube", x, y, z, gridsize)) return;
        selinfo s = onecube(x, y, z, gridsize);
        mpdelcube(s, true);
    }

    void eraseGeometry()
    {
        int h = getworldsize() / 2;
        loopi(8) deleteCube((i >> 2 & 1) * h, (i >> 1 & 1) * h, (i & 1) * h, h);
    }

    void setCubeTexture(int x, int y, int z, int gridsize, int face, int texture)
    {
        if(!goodcoords("setCubeTexture", x, y, z, gridsize)) return;
        if(face < -1 || face > 5)
        {
            logger::log(logger::ERROR, "Bad face to setCubeTexture: %d\r\n", face);
            return;
        }
        selinfo s = onecube(x, y, z, gridsize, face < 0 ? O_TOP : face);
        mpedittex(texture, face < 0, s, true);
    }

    void setCubeMaterial(int x, int y, int z, int gridsize, int material)
    {
        if(!goodcoords("setCubeMaterial", x, y, z, gridsize)) return;
        selinfo s = onecube(x, y, z, gridsize);
        mpeditmat(material, 0, s, true);
    }

    void pushCubeCorner(int x, int y, int z, int gridsize, int face, int corner, int direction)
    {
        if(!goodcoords("pushCubeCorner", x, y, z, gridsize)) return;
        if(face < 0 || face > 5 || corner < 0 || corner > 3)
        {
            logger::log(logger::ERROR, "Bad face or corner to pushCubeCorner: %d, %d\r\n", face, corner);
            return;
        }
        selinfo s = onecube(x, y, z, gridsize, face, cornerTranslators[face][corner]);
        mpeditface(direction, 2, s, true);
    }

#ifdef CLIENT
    // A grid step out from the middle of the selected face, within the
    // world.
    static vec beforeface()
    {
        vec p = ivec(sel.s).mul(sel.grid).tovec().mul(0.5f).add(sel.o.tovec());
        int d = dimension(sel.orient), side = dimcoord(sel.orient);
        float face = sel.o[d] + side * sel.s[d] * sel.grid;
        p[d] = clamp(face + (side ? sel.grid : -sel.grid), 0.0f, float(getworldsize()));
        return p;
    }

    // The server's form is its own (it has no cursor).
    void newent(const char *_class, const char *stateData, bool atface)
    {
        if(!havesel) return;
        if(!stateData || !*stateData) stateData = "{}";
        vec at = atface ? beforeface() : vec(sel.o.x, sel.o.y, worldpos.z);
        MessageSystem::send_NewEntityRequest(_class ? _class : "", at.x, at.y, at.z, stateData);
    }
#endif

    CLogicEntity *getSelectedEntity()
    {
        if(efocus < 0 || !entities::storage.inrange(efocus)) return nullptr;
        return LogicSystem::getLogicEntity(*entities::storage[efocus]);
    }
}
