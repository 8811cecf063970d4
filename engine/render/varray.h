// Immediate vertex arrays: code that builds a little geometry every frame
// declares the layout of one vertex, appends vertices to one shared buffer
// and draws them with a single array call. Client-array pointers are set
// again only when the layout or the buffer moved.
//
// A typical draw: enable(); then per batch begin(mode), defattrib() for each
// attribute (the vertex first), the vertices through attrib(), end();
// finally disable().
#ifndef KORVEX_VARRAY_H
#define KORVEX_VARRAY_H

#include "cube.h"
#include "glcaps.h"

namespace varray
{
    enum
    {
        ATTRIB_VERTEX = 1 << 0,
        ATTRIB_COLOR = 1 << 1,
        ATTRIB_NORMAL = 1 << 2,
        ATTRIB_TEXCOORD0 = 1 << 3,
        ATTRIB_TEXCOORD1 = 1 << 4,
        MAXATTRIBS = 5
    };

    // offset is where the attribute starts within a vertex: an attribute
    // that moved needs its pointer set again even when it is unchanged.
    struct attribinfo
    {
        int type, size, formatsize, offset;
        GLenum format;

        bool operator!=(const attribinfo &a) const
        {
            return type != a.type || size != a.size || format != a.format || offset != a.offset;
        }
    };

    inline vector<uchar> data;
    inline attribinfo attribs[MAXATTRIBS], lastattribs[MAXATTRIBS];
    inline int numattribs = 0, attribmask = 0, numlastattribs = 0, lastattribmask = 0, vertexsize = 0, lastvertexsize = 0,
               enabled = 0;
    inline bool changedattribs = false;
    inline const uchar *lastbuf = nullptr;
    inline GLenum primtype = GL_TRIANGLES;

    inline void enable()
    {
        enabled = 0;
        numlastattribs = lastattribmask = lastvertexsize = 0;
        lastbuf = nullptr;
    }

    inline void begin(GLenum mode) { primtype = mode; }

    inline int bytesof(GLenum format)
    {
        switch(format)
        {
            case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
            case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
            case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
            case GL_DOUBLE: return 8;
            default: return 0;
        }
    }

    inline int defattrib(int type, int size, GLenum format)
    {
        if(type == ATTRIB_VERTEX) numattribs = vertexsize = attribmask = 0;
        // A caller that never starts a new layout must not run past the table.
        if(numattribs >= MAXATTRIBS) return 0;
        changedattribs = true;
        attribmask |= type;
        attribinfo &a = attribs[numattribs++];
        a.type = type;
        a.size = size;
        a.format = format;
        a.formatsize = size * bytesof(format);
        a.offset = vertexsize;
        vertexsize += a.formatsize;
        return a.formatsize;
    }

    template<class T> inline void attrib(T x) { data.put((const uchar *)&x, sizeof(T)); }
    template<class T> inline void attrib(T x, T y) { attrib(x); attrib(y); }
    template<class T> inline void attrib(T x, T y, T z) { attrib(x); attrib(y); attrib(z); }
    template<class T> inline void attrib(T x, T y, T z, T w) { attrib(x); attrib(y); attrib(z); attrib(w); }

    inline GLenum clientarray(int type)
    {
        switch(type)
        {
            case ATTRIB_VERTEX: return GL_VERTEX_ARRAY;
            case ATTRIB_COLOR: return GL_COLOR_ARRAY;
            case ATTRIB_NORMAL: return GL_NORMAL_ARRAY;
            default: return GL_TEXTURE_COORD_ARRAY;
        }
    }

    // The second texture unit's coordinates live on client unit 1.
    inline void setclientstate(int type, bool on)
    {
        if(type == ATTRIB_TEXCOORD1) glClientActiveTexture_(GL_TEXTURE1_ARB);
        if(on) glEnableClientState(clientarray(type));
        else glDisableClientState(clientarray(type));
        if(type == ATTRIB_TEXCOORD1) glClientActiveTexture_(GL_TEXTURE0_ARB);
    }

    inline void setpointer(const attribinfo &a, const uchar *src)
    {
        switch(a.type)
        {
            case ATTRIB_VERTEX: glVertexPointer(a.size, a.format, vertexsize, src); break;
            case ATTRIB_COLOR: glColorPointer(a.size, a.format, vertexsize, src); break;
            case ATTRIB_NORMAL: glNormalPointer(a.format, vertexsize, src); break;
            case ATTRIB_TEXCOORD0: glTexCoordPointer(a.size, a.format, vertexsize, src); break;
            case ATTRIB_TEXCOORD1:
                glClientActiveTexture_(GL_TEXTURE1_ARB);
                glTexCoordPointer(a.size, a.format, vertexsize, src);
                glClientActiveTexture_(GL_TEXTURE0_ARB);
                break;
        }
    }

    // Disables the arrays of the last layout that the new one lacks, then
    // points the new layout's arrays at buf where they differ.
    inline void setattribs(const uchar *buf, bool force)
    {
        int unused = enabled & lastattribmask & ~attribmask;
        if(unused) loopi(numlastattribs) if(unused & lastattribs[i].type)
        {
            setclientstate(lastattribs[i].type, false);
            enabled &= ~lastattribs[i].type;
        }
        loopi(numattribs)
        {
            const attribinfo &a = attribs[i];
            if(!force && !(a != lastattribs[i])) continue;
            if(!(enabled & a.type)) setclientstate(a.type, true);
            setpointer(a, buf + a.offset);
            enabled |= a.type;
            lastattribs[i] = a;
        }
        lastbuf = buf;
        lastvertexsize = vertexsize;
        numlastattribs = numattribs;
        lastattribmask = attribmask;
        changedattribs = false;
    }

    inline int end()
    {
        if(data.empty()) return 0;
        // A layout of sizeless attributes holds no vertex to count.
        if(vertexsize <= 0) { data.setsize(0); return 0; }
        const uchar *buf = data.getbuf();
        // A new stride moves every attribute.
        bool force = numattribs != numlastattribs || buf != lastbuf || vertexsize != lastvertexsize;
        if(force || changedattribs) setattribs(buf, force);
        int count = data.length() / vertexsize;
        glDrawArrays(primtype, 0, count);
        data.setsize(0);
        return count;
    }

    inline void disable()
    {
        if(!enabled) return;
        static const int types[] = { ATTRIB_VERTEX, ATTRIB_COLOR, ATTRIB_NORMAL, ATTRIB_TEXCOORD0, ATTRIB_TEXCOORD1 };
        for(int type : types) if(enabled & type) setclientstate(type, false);
        enabled = 0;
    }
}

#endif
