// The client's side of the vertex-array pool: GL buffer objects when the
// driver offers them, and the render path the vertex layout follows.
#include "cube.h"
#include "glcaps.h"
#include "vaneeds.h"
#include "vtxarray.h"

bool usebufferobjects() { return hasVBO; }

static GLenum buffertarget(int type)
{
    return type == VBO_VBUF ? GL_ARRAY_BUFFER_ARB : GL_ELEMENT_ARRAY_BUFFER_ARB;
}

uint genbufferobject(int type, const void *data, int len)
{
    GLuint id = 0;
    GLenum target = buffertarget(type);
    glGenBuffers_(1, &id);
    glBindBuffer_(target, id);
    glBufferData_(target, len, data, GL_STATIC_DRAW_ARB);
    glBindBuffer_(target, 0);
    return id;
}

void deletebufferobject(uint id)
{
    GLuint buf = id;
    glDeleteBuffers_(1, &buf);
}

bool readbufferobject(int type, uint id, size_t offset, void *dest, size_t len)
{
    if(!hasVBO) return false;
    GLenum target = buffertarget(type);
    glBindBuffer_(target, id);
    glGetBufferSubData_(target, offset, len, dest);
    glBindBuffer_(target, 0);
    return true;
}

// More than one texture unit is what multitexturing gives.
bool ffenvmaps() { return hasCM && hasMT; }
