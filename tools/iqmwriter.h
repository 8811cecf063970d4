// Writes Inter-Quake Model files, version 1, from the published byte layout:
// a 124-byte header of 32-bit little-endian counts and offsets, the text
// block of zero-terminated names, mesh records, vertex arrays (positions,
// texture coordinates, normals as floats; blend indices and weights as
// bytes), triangles, joints, poses and animations with their frames of
// 16-bit channel values. Used by tools/makeiqm.cpp for the shipped and the
// test models, by the benchmarks for their large file and by the fuzz
// corpus. Rotations are the x, y, z of a unit quaternion whose w the
// reader rebuilds as a negative number: a rotation is stored as the
// quaternion of that sign.
#ifndef KORVEX_IQMWRITER_H
#define KORVEX_IQMWRITER_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace iqmwriter
{
    struct vertex
    {
        float pos[3], tc[2], norm[3];
        uint8_t bones[4], weights[4];
    };

    struct mesh
    {
        std::string name, material;
        std::vector<vertex> verts;
        std::vector<uint32_t> tris; // three indices a triangle, into this mesh's vertices
    };

    // A translation and a rotation (quaternion x, y, z, w).
    struct pose
    {
        float pos[3], rot[4];
    };

    struct joint
    {
        std::string name;
        int parent;
        pose bind; // relative to the parent
    };

    struct anim
    {
        std::string name;
        std::vector<std::vector<pose>> frames; // one pose a joint per frame
    };

    struct model
    {
        std::vector<mesh> meshes;
        std::vector<joint> joints;
        std::vector<anim> anims;
    };

    // A rotation of angle radians about a unit axis.
    inline pose rotation(float x, float y, float z, float angle, const float *at = nullptr)
    {
        pose p;
        float s = std::sin(angle / 2);
        p.rot[0] = x * s;
        p.rot[1] = y * s;
        p.rot[2] = z * s;
        p.rot[3] = std::cos(angle / 2);
        for(int i = 0; i < 3; i++) p.pos[i] = at ? at[i] : 0;
        return p;
    }

    namespace detail
    {
        struct buffer
        {
            std::vector<uint8_t> bytes;

            uint32_t size() const { return uint32_t(bytes.size()); }
            void u32(uint32_t v) { for(int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i))); }
            void s32(int32_t v) { u32(uint32_t(v)); }
            void u16(uint16_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); }
            void f32(float f)
            {
                uint32_t v;
                std::memcpy(&v, &f, 4);
                u32(v);
            }
            void put(const void *data, size_t n)
            {
                const uint8_t *p = (const uint8_t *)data;
                bytes.insert(bytes.end(), p, p + n);
            }
            void setu32(size_t at, uint32_t v) { for(int i = 0; i < 4; i++) bytes[at + i] = uint8_t(v >> (8 * i)); }
        };

        // The stored x, y, z of a rotation: its quaternion turned to a
        // negative w, which is what the reader rebuilds.
        inline void storedrot(const float *q, float *out)
        {
            float sign = q[3] > 0 ? -1 : 1;
            for(int i = 0; i < 3; i++) out[i] = q[i] * sign;
        }

        inline uint32_t name(std::vector<char> &text, const std::string &s)
        {
            uint32_t at = uint32_t(text.size());
            text.insert(text.end(), s.begin(), s.end());
            text.push_back('\0');
            return at;
        }

        // The six channels of a pose: translation x, y, z, rotation x, y, z.
        inline void channels(const pose &p, float *c)
        {
            float r[3];
            storedrot(p.rot, r);
            for(int i = 0; i < 3; i++)
            {
                c[i] = p.pos[i];
                c[3 + i] = r[i];
            }
        }
    }

    // The whole file.
    inline std::vector<uint8_t> write(const model &m)
    {
        using namespace detail;
        enum { HEADERSIZE = 124 };
        std::vector<char> text(1, '\0');
        uint32_t numverts = 0, numtris = 0;
        for(const mesh &me : m.meshes)
        {
            numverts += uint32_t(me.verts.size());
            numtris += uint32_t(me.tris.size() / 3);
        }
        size_t numframes = 0;
        for(const anim &a : m.anims) numframes += a.frames.size();
        size_t numjoints = m.joints.size();

        // Channel offsets and scales per joint over every frame.
        std::vector<float> lo(numjoints * 6, 0), hi(numjoints * 6, 0);
        bool first = true;
        for(const anim &a : m.anims) for(const std::vector<pose> &f : a.frames)
        {
            for(size_t j = 0; j < numjoints; j++)
            {
                float c[6];
                channels(f[j], c);
                for(int k = 0; k < 6; k++)
                {
                    float &l = lo[j * 6 + k], &h = hi[j * 6 + k];
                    if(first) l = h = c[k];
                    else
                    {
                        l = std::min(l, c[k]);
                        h = std::max(h, c[k]);
                    }
                }
            }
            first = false;
        }
        std::vector<uint32_t> masks(numjoints, 0);
        size_t framechannels = 0;
        for(size_t j = 0; j < numjoints; j++) for(int k = 0; k < 6; k++)
            if(hi[j * 6 + k] > lo[j * 6 + k]) { masks[j] |= 1u << k; framechannels++; }

        buffer b;
        b.bytes.resize(HEADERSIZE, 0);
        std::memcpy(b.bytes.data(), "INTERQUAKEMODEL", 16);

        // Mesh records and names.
        std::vector<uint32_t> meshnames, matnames, jointnames, animnames;
        for(const mesh &me : m.meshes)
        {
            meshnames.push_back(name(text, me.name));
            matnames.push_back(name(text, me.material));
        }
        for(const joint &j : m.joints) jointnames.push_back(name(text, j.name));
        for(const anim &a : m.anims) animnames.push_back(name(text, a.name));

        uint32_t ofs_text = b.size();
        b.put(text.data(), text.size());
        while(b.size() % 4) b.bytes.push_back(0);

        uint32_t ofs_meshes = b.size(), firstvert = 0, firsttri = 0;
        for(size_t i = 0; i < m.meshes.size(); i++)
        {
            const mesh &me = m.meshes[i];
            b.u32(meshnames[i]);
            b.u32(matnames[i]);
            b.u32(firstvert);
            b.u32(uint32_t(me.verts.size()));
            b.u32(firsttri);
            b.u32(uint32_t(me.tris.size() / 3));
            firstvert += uint32_t(me.verts.size());
            firsttri += uint32_t(me.tris.size() / 3);
        }

        // Vertex arrays: type, flags, format, size, offset.
        enum { IQM_UBYTE = 1, IQM_FLOAT = 7 };
        struct arraydesc { uint32_t type, format, size; };
        const arraydesc arrays[5] = { { 0, IQM_FLOAT, 3 }, { 1, IQM_FLOAT, 2 }, { 2, IQM_FLOAT, 3 }, { 4, IQM_UBYTE, 4 },
                                      { 5, IQM_UBYTE, 4 } };
        uint32_t ofs_vertexarrays = b.size();
        size_t arrayoffsets = b.bytes.size() + 16;
        for(const arraydesc &a : arrays)
        {
            b.u32(a.type);
            b.u32(0);
            b.u32(a.format);
            b.u32(a.size);
            b.u32(0);
        }
        for(int a = 0; a < 5; a++)
        {
            b.setu32(arrayoffsets + a * 20, b.size());
            for(const mesh &me : m.meshes) for(const vertex &v : me.verts)
            {
                switch(a)
                {
                    case 0: for(int k = 0; k < 3; k++) b.f32(v.pos[k]); break;
                    case 1: for(int k = 0; k < 2; k++) b.f32(v.tc[k]); break;
                    case 2: for(int k = 0; k < 3; k++) b.f32(v.norm[k]); break;
                    case 3: b.put(v.bones, 4); break;
                    case 4: b.put(v.weights, 4); break;
                }
            }
        }

        uint32_t ofs_triangles = b.size(), base = 0;
        for(const mesh &me : m.meshes)
        {
            for(uint32_t t : me.tris) b.u32(base + t);
            base += uint32_t(me.verts.size());
        }

        uint32_t ofs_joints = b.size();
        for(size_t i = 0; i < numjoints; i++)
        {
            const joint &j = m.joints[i];
            float r[3];
            storedrot(j.bind.rot, r);
            b.u32(jointnames[i]);
            b.s32(j.parent);
            for(int k = 0; k < 3; k++) b.f32(j.bind.pos[k]);
            for(int k = 0; k < 3; k++) b.f32(r[k]);
            for(int k = 0; k < 3; k++) b.f32(1);
        }

        uint32_t ofs_poses = b.size();
        for(size_t j = 0; j < numjoints; j++)
        {
            b.s32(m.joints[j].parent);
            b.u32(masks[j]);
            for(int k = 0; k < 6; k++) b.f32(lo[j * 6 + k]);
            for(int k = 0; k < 3; k++) b.f32(1);
            for(int k = 0; k < 6; k++) b.f32((hi[j * 6 + k] - lo[j * 6 + k]) / 65535.0f);
            for(int k = 0; k < 3; k++) b.f32(0);
        }

        uint32_t ofs_anims = b.size(), frame = 0;
        for(size_t i = 0; i < m.anims.size(); i++)
        {
            b.u32(animnames[i]);
            b.u32(frame);
            b.u32(uint32_t(m.anims[i].frames.size()));
            b.f32(10);
            b.u32(0);
            frame += uint32_t(m.anims[i].frames.size());
        }

        uint32_t ofs_frames = b.size();
        for(const anim &a : m.anims) for(const std::vector<pose> &f : a.frames)
        {
            for(size_t j = 0; j < numjoints; j++)
            {
                float c[6];
                channels(f[j], c);
                for(int k = 0; k < 6; k++)
                {
                    if(!(masks[j] & (1u << k))) continue;
                    float range = hi[j * 6 + k] - lo[j * 6 + k];
                    float q = std::round((c[k] - lo[j * 6 + k]) / range * 65535.0f);
                    b.u16(uint16_t(std::max(0.0f, std::min(65535.0f, q))));
                }
            }
        }
        while(b.size() % 4) b.bytes.push_back(0);

        size_t h = 16;
        auto field = [&](uint32_t v) { b.setu32(h, v); h += 4; };
        field(1);                      // version
        field(b.size());               // filesize
        field(0);                      // flags
        field(uint32_t(text.size()));  // num_text
        field(ofs_text);
        field(uint32_t(m.meshes.size()));
        field(ofs_meshes);
        field(5);                      // num_vertexarrays
        field(numverts);
        field(ofs_vertexarrays);
        field(numtris);
        field(ofs_triangles);
        field(0);                      // ofs_adjacency
        field(uint32_t(numjoints));
        field(ofs_joints);
        field(uint32_t(numjoints));    // num_poses
        field(ofs_poses);
        field(uint32_t(m.anims.size()));
        field(ofs_anims);
        field(uint32_t(numframes));
        field(uint32_t(framechannels));
        field(ofs_frames);
        for(int i = 0; i < 5; i++) field(0); // bounds, comment, extensions
        return b.bytes;
    }
}

#endif
