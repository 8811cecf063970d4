// The shared pool of list nodes and the drawing loop of the list renderers.
#include "listrenderer.h"
#include "glcaps.h"
#include "localplayer.h"

// Nodes move between one free list, shared by every list renderer, and the list of the renderer
// that draws them. addpart takes a node and puts it at the head; reset, resettracked and render
// unlink nodes and give them back.
static listparticle *parempty = nullptr;
static int poolsize = 0;
static const int POOLBLOCK = 256;

int listpoolsize() { return poolsize; }

static listparticle *takenode()
{
    if(!parempty)
    {
        // Blocks are never deleted, so a node's address stays valid for good, though it may come
        // to hold another particle.
        listparticle *block = new listparticle[POOLBLOCK]();
        loopi(POOLBLOCK - 1) block[i].next = &block[i + 1];
        block[POOLBLOCK - 1].next = nullptr;
        parempty = block;
        poolsize += POOLBLOCK;
    }
    listparticle *p = parempty;
    parempty = p->next;
    return p;
}

// The node must be unlinked first, as its next pointer is overwritten here.
static void freenode(listparticle *p)
{
    p->next = parempty;
    parempty = p;
}

void listrenderer::reset()
{
    while(list)
    {
        listparticle *p = list;
        list = p->next;
        cleanup(p);
        freenode(p);
    }
}

void listrenderer::resettracked(physent *owner)
{
    // Without PT_TRACK the nodes belong to no owner. A null owner removes all of them.
    if(!(type & PT_TRACK)) return;
    for(listparticle **prev = &list, *cur = list; cur; cur = *prev)
    {
        if(!owner || cur->owner == owner)
        {
            *prev = cur->next;
            freenode(cur);
        }
        else prev = &cur->next;
    }
}

particle *listrenderer::addpart(const vec &o, const vec &d, int fade, int color, float size, int gravity, int grow)
{
    listparticle *p = takenode();
    p->next = list;
    list = p;
    p->o = o;
    p->d = d;
    p->gravity = gravity;
    p->fade = fade;
    // During a replay emitoffset is negative, so the particle is born already partly aged.
    p->millis = lastmillis + emitoffset;
    p->grow = 0;
    p->color = bvec(color >> 16, (color >> 8) & 0xff, color & 0xff);
    p->size = size;
    // A recycled node still carries its previous particle's values.
    p->owner = nullptr;
    p->flags = 0;
    p->fastsplash = false;
    return p;
}

int listrenderer::count()
{
    int n = 0;
    for(listparticle *p = list; p; p = p->next) n++;
    return n;
}

// Counts from the newest particle, which is 0; past the end it gives null.
const particle *listrenderer::particleat(int i)
{
    if(i < 0) return nullptr;
    for(listparticle *p = list; p; p = p->next) if(!i--) return p;
    return nullptr;
}

void listrenderer::render()
{
    startrender();
    bindtex();
    for(listparticle **prev = &list, *p = list; p; p = *prev)
    {
        vec o, d;
        int ts, blend = motion(p, o, d, ts, canstep);
        bool gone = blend <= 0;
        if(!gone)
        {
            renderpart(p, o, d, blend, ts, p->color);
            // Particles that live 5 ms or less are drawn once and dropped, but only when canstep
            // is set; until then they stay for further drawing.
            gone = p->fade <= 5 && canstep;
        }
        if(!gone)
        {
            prev = &p->next;
            continue;
        }
        *prev = p->next;
        cleanup(p);
        freenode(p);
    }
    endrender();
}

// Multiplies onto the current matrix without saving it, which is left to the caller. Two axes are
// mirrored, so the winding of faces is kept.
void facecamera(const vec &o, float size)
{
    glTranslatef(o.x, o.y, o.z);
    if(camera1)
    {
        glRotatef(camera1->yaw, 0, 0, 1);
        glRotatef(camera1->pitch - 90, 1, 0, 0);
    }
    float s = size / 80.0f;
    glScalef(-s, s, -s);
}
