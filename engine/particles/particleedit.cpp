// In edit mode every entity with a logic entity shows, for one frame at a
// time, the icon of its type and its class name above it.
#include "particles.h"
#include "entedit.h"
#include "entities.h"
#include "logicentity.h"

namespace
{
    int icontype(int type)
    {
        switch(type)
        {
            case ET_LIGHT: return PART_EDIT_LIGHT;
            case ET_MAPMODEL: return PART_EDIT_MAPMODEL;
            case ET_PLAYERSTART: return PART_EDIT_MARKER;
            case ET_ENVMAP: return PART_EDIT_ENVMAP;
            case ET_PARTICLES: return PART_EDIT_PARTICLES;
            case ET_SOUND: return PART_EDIT_SOUND;
            case ET_SPOTLIGHT: return PART_EDIT_SPOTLIGHT;
            default: return PART_EDIT_GENERIC;
        }
    }

    // An entity's icon and its class name above it, for this frame.
    void showentity(extentity &e, int textcolor, int iconcolor)
    {
        CLogicEntity *le = LogicSystem::getLogicEntity(e);
        if(!le) return;
        const char *cls = le->getClass();
        defformatstring(name)("@%s", cls ? cls : "");
        particle_textcopy(vec(e.o).add(vec(0, 0, 2 * int(editpartsize))), name, PART_TEXT, 1, textcolor, editpartsize, 0);
        newparticle(e.o, e.o, 1, icontype(e.type), iconcolor, editpartsize, 0);
    }

    int lightcolor(const extentity &e)
    {
        int c = (e.attr2 & 0xff) << 16 | (e.attr3 & 0xff) << 8 | (e.attr4 & 0xff);
        return c ? c : 0xFFFFFF;
    }
}

void showentityicons()
{
    int selected = -1;
    loopv(entgroup)
    {
        int id = entgroup[i];
        if(!entities::storage.inrange(id) || !entities::storage[id]) continue;
        extentity &e = *entities::storage[id];
        showentity(e, 0xFF4B19, 0xFF4B19);
        selected = e.uniqueId;
    }
    loopv(entities::storage)
    {
        extentity *e = entities::storage[i];
        if(!e || e->type == ET_EMPTY || (selected >= 0 && e->uniqueId == selected)) continue;
        showentity(*e, 0x1EC850, e->type == ET_LIGHT ? lightcolor(*e) : 0xFFFFFF);
    }
}
