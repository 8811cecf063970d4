// Writes the project's IQM models from boxes and joints: the players'
// figure (data/models/player/player.iqm: legs, body, head and arms on seven
// joints, with idle, walk and dying animations) and the tests' two boxes on
// two joints (tests/models/fixtures/data/models/test/twobox/twobox.iqm, one
// bending animation). Run from the root of the repository:
//     build/makeiqm
#include "iqmwriter.h"

#include <cstdio>
#include <string>

namespace
{
    using iqmwriter::vertex;

    const float PI = 3.14159265f;

    // One box face: outward normal n, and u, v along it with u x v = n.
    struct face
    {
        int n[3], u[3], v[3];
    };

    const face FACES[6] = {
        { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { { -1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
        { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } }, { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
        { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 0, -1 }, { 0, 1, 0 }, { 1, 0, 0 } },
    };

    // A box from lo to hi weighted wholly to bone: four corners a face,
    // clockwise seen from outside (the reader keeps the winding and mirrors
    // y, which makes them the engine's front faces).
    void box(iqmwriter::mesh &m, const float *lo, const float *hi, int bone, float tu, float tv)
    {
        float mid[3], half[3];
        for(int i = 0; i < 3; i++)
        {
            mid[i] = (lo[i] + hi[i]) / 2;
            half[i] = (hi[i] - lo[i]) / 2;
        }
        static const float corners[4][2] = { { -1, -1 }, { -1, 1 }, { 1, 1 }, { 1, -1 } };
        for(const face &f : FACES)
        {
            uint32_t first = uint32_t(m.verts.size());
            for(const auto &c : corners)
            {
                vertex v = {};
                for(int i = 0; i < 3; i++)
                {
                    v.pos[i] = mid[i] + half[i] * (f.n[i] + c[0] * f.u[i] + c[1] * f.v[i]);
                    v.norm[i] = float(f.n[i]);
                }
                v.tc[0] = tu + (c[0] + 1) * 0.25f;
                v.tc[1] = tv + (c[1] + 1) * 0.25f;
                v.bones[0] = uint8_t(bone);
                v.weights[0] = 255;
                m.verts.push_back(v);
            }
            for(uint32_t t : { 0u, 1u, 2u, 0u, 2u, 3u }) m.tris.push_back(first + t);
        }
    }

    iqmwriter::pose at(float x, float y, float z)
    {
        const float p[3] = { x, y, z };
        return iqmwriter::rotation(0, 0, 1, 0, p);
    }

    // The bind pose of every joint, each then turned by its own rotation.
    std::vector<iqmwriter::pose> posed(const iqmwriter::model &m, const std::vector<iqmwriter::pose> &turns)
    {
        std::vector<iqmwriter::pose> frame;
        for(size_t j = 0; j < m.joints.size(); j++)
        {
            iqmwriter::pose p = turns[j];
            for(int i = 0; i < 3; i++) p.pos[i] = m.joints[j].bind.pos[i];
            frame.push_back(p);
        }
        return frame;
    }

    iqmwriter::pose turn(float x, float y, float z, float degrees) { return iqmwriter::rotation(x, y, z, degrees * PI / 180); }

    iqmwriter::model player()
    {
        iqmwriter::model m;
        // It faces +x (its visor is there), so its shoulders and hips lie
        // along y, left at +y; legs and arms swing about y, along x.
        m.joints = { { "root", -1, at(0, 0, 0) }, { "spine", 0, at(0, 0, 28) }, { "head", 1, at(0, 0, 22) },
                     { "leftleg", 0, at(0, 5, 28) }, { "rightleg", 0, at(0, -5, 28) }, { "leftarm", 1, at(0, 11, 20) },
                     { "rightarm", 1, at(0, -11, 20) } };
        iqmwriter::mesh body;
        body.name = "body";
        body.material = "skin.png";
        struct part { float lo[3], hi[3]; int bone; float tu, tv; };
        const part parts[] = {
            { { -3, 2, 0 }, { 3, 8, 28 }, 3, 0, 0 }, { { -3, -8, 0 }, { 3, -2, 28 }, 4, 0, 0 },
            { { -5, -9, 28 }, { 5, 9, 50 }, 1, 0.5f, 0 }, { { -5, -5, 50 }, { 5, 5, 60 }, 2, 0, 0.5f },
            { { 5, -3, 53 }, { 7, 3, 57 }, 2, 0.5f, 0.5f }, { { -2, 9, 26 }, { 2, 13, 48 }, 5, 0.5f, 0 },
            { { -2, -13, 26 }, { 2, -9, 48 }, 6, 0.5f, 0 },
        };
        for(const part &p : parts) box(body, p.lo, p.hi, p.bone, p.tu, p.tv);
        m.meshes.push_back(body);
        const iqmwriter::pose none = turn(0, 0, 1, 0);
        iqmwriter::anim idle = { "idle", {} }, walk = { "walk", {} }, dying = { "dying", {} };
        for(int f = 0; f < 2; f++)
            idle.frames.push_back(posed(m, { none, turn(0, 1, 0, f * 3.0f), none, none, none, none, none }));
        for(int f = 0; f < 8; f++)
        {
            float s = std::sin(2 * PI * f / 8);
            walk.frames.push_back(posed(m, { none, none, none, turn(0, 1, 0, 30 * s), turn(0, 1, 0, -30 * s),
                                             turn(0, 1, 0, -20 * s), turn(0, 1, 0, 20 * s) }));
        }
        for(int f = 0; f < 4; f++)
            dying.frames.push_back(posed(m, { turn(0, 1, 0, f * 25.0f), none, none, none, none, none, none }));
        m.anims = { idle, walk, dying };
        return m;
    }

    // Two boxes stacked on two joints, the upper one bending by 0, 45 and
    // 90 degrees about x in the animation "bend".
    iqmwriter::model twobox()
    {
        iqmwriter::model m;
        m.joints = { { "base", -1, at(0, 0, 0) }, { "top", 0, at(0, 0, 8) } };
        iqmwriter::mesh lower, upper;
        lower.name = "lower";
        upper.name = "upper";
        const float lo1[3] = { -2, -2, 0 }, hi1[3] = { 2, 2, 8 }, lo2[3] = { -2, -2, 8 }, hi2[3] = { 2, 2, 16 };
        box(lower, lo1, hi1, 0, 0, 0);
        box(upper, lo2, hi2, 1, 0.5f, 0.5f);
        m.meshes = { lower, upper };
        const iqmwriter::pose none = turn(0, 0, 1, 0);
        iqmwriter::anim bend = { "bend", {} };
        for(int f = 0; f < 3; f++) bend.frames.push_back(posed(m, { none, turn(1, 0, 0, 45.0f * f) }));
        m.anims = { bend };
        return m;
    }

    bool save(const std::string &name, const iqmwriter::model &m)
    {
        std::vector<uint8_t> bytes = iqmwriter::write(m);
        FILE *f = fopen(name.c_str(), "wb");
        bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if(f && fclose(f)) ok = false;
        if(!ok) fprintf(stderr, "makeiqm: could not write %s\n", name.c_str());
        else printf("makeiqm: wrote %s (%zu bytes)\n", name.c_str(), bytes.size());
        return ok;
    }
}

int main()
{
    bool ok = save("data/models/player/player.iqm", player());
    ok = save("tests/models/fixtures/data/models/test/twobox/twobox.iqm", twobox()) && ok;
    return ok ? 0 : 1;
}
