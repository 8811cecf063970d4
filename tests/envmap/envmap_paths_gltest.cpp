// Environment maps rendered from the world, on the render path that
// KORVEX_SHADERPATH names. The world: a sky box whose six sides are flat
// colours and, along each axis from the map's point (512, 512, 512), a
// white block off to one side of that axis (so that a face turned or
// mirrored puts it elsewhere). A cube map is looked up with world
// directions: texel (s, t) of a face stands for the direction GL's cube-map
// rule gives it, and the texel must hold what is seen that way: the block
// when the ray meets it, else the sky side the ray points at.
#include "cameraworld.h"
#include "glstate.h"
#include "shaderenv.h"
#include "scriptrun.h"
#include "environment.h"
#include "entities.h"
#include "kx_vars.h"
#include "material.h"
#include "vslot.h"

#include <string>

namespace
{
    using namespace vaworlds;
    const int W = shaderenv::WIDTH, H = shaderenv::HEIGHT;
    using rgb = std::vector<int>;

    struct side { const char *name; int r, g, b; };
    const side sides[6] =
    {
        { "lf", 255, 0, 0 }, { "rt", 0, 255, 0 }, { "ft", 0, 0, 255 },
        { "bk", 255, 255, 0 }, { "dn", 0, 255, 255 }, { "up", 255, 0, 255 },
    };
    const vec centre(512, 512, 512);
    const rgb white = { 255, 255, 255 };

    // The GL faces in the order of the sky's sides (-x, +x, -y, +y, -z, +z),
    // and the direction texel (a, b) in -1..1 of each stands for.
    const GLenum faces[6] =
    {
        GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB,
        GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB, GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB,
    };
    vec facedirection(int face, float a, float b)
    {
        switch(face)
        {
            case 0: return vec(-1, -b, a);
            case 1: return vec(1, -b, -a);
            case 2: return vec(a, -1, -b);
            case 3: return vec(a, 1, b);
            case 4: return vec(-a, -b, -1);
            default: return vec(a, -b, 1);
        }
    }

    // The block along side i's axis: 128 to 192 out, and on the next axis
    // 0..64 above the centre, on the one after 64..0 below it.
    void blockbox(int i, ivec &lo, ivec &hi)
    {
        int axis = i / 2;
        lo = hi = ivec(512, 512, 512);
        lo[axis] = i & 1 ? 640 : 320;
        hi[axis] = lo[axis] + 64;
        hi[(axis + 1) % 3] += 64;
        lo[(axis + 2) % 3] -= 64;
    }

    bool meets(const vec &d, int i, float grow)
    {
        ivec lo, hi;
        blockbox(i, lo, hi);
        float tmin = 0, tmax = 1e9f;
        loopk(3)
        {
            float l = lo[k] - grow - centre[k], h = hi[k] + grow - centre[k];
            if(fabsf(d[k]) < 1e-6f)
            {
                if(l > 0 || h < 0) return false;
                continue;
            }
            float t1 = l / d[k], t2 = h / d[k];
            tmin = max(tmin, min(t1, t2));
            tmax = min(tmax, max(t1, t2));
        }
        return tmin <= tmax;
    }

    int sideof(const vec &d)
    {
        int axis = 0;
        loopk(3) if(fabsf(d[k]) > fabsf(d[axis])) axis = k;
        return 2 * axis + (d[axis] > 0 ? 1 : 0);
    }

    // What is seen from the centre along d; empty where a ray just inside
    // and one just outside a block's edge disagree.
    rgb seen(const vec &d)
    {
        bool inner = false, outer = false;
        loopi(6)
        {
            inner = inner || meets(d, i, -3);
            outer = outer || meets(d, i, 3);
        }
        if(inner != outer) return rgb();
        if(inner) return white;
        const side &s = sides[sideof(d)];
        return { s.r, s.g, s.b };
    }

    bool near(const rgb &c, const rgb &want, int within = 24)
    {
        loopk(3) if(abs(c[k] - want[k]) > within) return false;
        return true;
    }

    struct cubeface
    {
        int size = 0;
        std::vector<unsigned char> data;
        rgb at(int x, int y) const { return { data[(y * size + x) * 3], data[(y * size + x) * 3 + 1], data[(y * size + x) * 3 + 2] }; }
    };

    cubeface readface(GLuint tex, int face)
    {
        cubeface f;
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, tex);
        glGetTexLevelParameteriv(faces[face], 0, GL_TEXTURE_WIDTH, &f.size);
        f.data.resize(f.size * f.size * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if(f.size) glGetTexImage(faces[face], 0, GL_RGB, GL_UNSIGNED_BYTE, f.data.data());
        return f;
    }

    // An environment-map entity at the centre, as a map's entities stand.
    extentity *envmapentity()
    {
        extentity *e = new extentity;
        e->type = ET_ENVMAP;
        e->o = centre;
        e->attr1 = e->attr2 = e->attr3 = e->attr4 = e->attr5 = 0;
        entities::storage.add(e);
        return e;
    }

    struct envmaptest : cameraworld::cameratest
    {
        int first = 0, oldsize = 7;

        void SetUp() override
        {
            cameratest::SetUp();
            colourslot("<envmaptest>", 1, 255, 255, 255);
            writesky("envsky");
            setsky("test/envsky");
            first = entities::storage.length();
            oldsize = envmapsize;
        }

        void TearDown() override
        {
            while(entities::storage.length() > first) delete entities::storage.pop();
            clearenvmaps();
            envmapsize = oldsize;
            cameratest::TearDown();
        }

        // The fixture sky named name; with a side given, that side in the
        // colour of side as.
        static void writesky(const std::string &name, int replaced = -1, int as = -1)
        {
            loopi(6)
            {
                const side &c = sides[i == replaced ? as : i];
                shaderenv::solidimage(name + "_" + sides[i].name + ".png", 4, 4, c.r, c.g, c.b);
            }
        }

        static std::string setsky(const std::string &name)
        {
            shaderenv::clearconsole();
            scriptrun::eval("CAPI.setvar('skybox', '" + name + "')");
            return shaderenv::console();
        }

        static void blocks()
        {
            loopi(6)
            {
                ivec lo, hi;
                blockbox(i, lo, hi);
                solid(lo.x, lo.y, lo.z, 64, 1);
            }
        }

        // The world rebuilt as after a map load, in the window's viewport.
        static void rebuild()
        {
            glViewport(0, 0, W, H);
            allchanged(true);
        }

        void checkfaces(GLuint tex, int size, const char *what)
        {
            loopi(6)
            {
                cubeface f = readface(tex, i);
                ASSERT_EQ(f.size, size) << what << " face " << i;
                int checked = 0, wrong = 0;
                for(int y = 1; y < size; y += 2) for(int x = 1; x < size; x += 2)
                {
                    vec d = facedirection(i, 2 * (x + 0.5f) / size - 1, 2 * (y + 0.5f) / size - 1);
                    rgb want = seen(d);
                    if(want.empty()) continue;
                    checked++;
                    if(!near(f.at(x, y), want))
                    {
                        if(!wrong++) ADD_FAILURE() << what << " face " << i << " texel " << x << "," << y << " holds " << f.at(x, y)[0]
                                                   << " " << f.at(x, y)[1] << " " << f.at(x, y)[2] << ", seen that way: " << want[0]
                                                   << " " << want[1] << " " << want[2];
                    }
                }
                EXPECT_GT(checked, size * size / 8) << what << " face " << i;
                EXPECT_EQ(wrong, 0) << what << " face " << i << " of " << checked;
            }
        }
    };

    TEST_F(envmaptest, eachfaceholdswhatisseenalongit)
    {
        blocks();
        envmapentity();
        rebuild();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_EQ(numenvmaps(), 1);
        GLuint tex = lookupenvmap(ushort(EMID_RESERVED)), sky = lookupenvmap(ushort(EMID_SKY));
        ASSERT_NE(tex, 0u);
        ASSERT_NE(tex, sky) << "the map was rendered, not the sky's taken in its place";
        // Rendered at the window's edge (64), below 2^envmapsize.
        checkfaces(tex, 64, "rendered");
        // The sky's own cube map, loaded from its images, is turned the same:
        // each face's middle holds its side.
        loopi(6)
        {
            cubeface f = readface(sky, i);
            ASSERT_GT(f.size, 0);
            EXPECT_TRUE(near(f.at(f.size / 2, f.size / 2), { sides[i].r, sides[i].g, sides[i].b }, 8)) << "sky face " << i;
        }
        // Inside the map's radius (envmapradius 128) its id; outside, the sky's.
        EXPECT_EQ(closestenvmap(vec(560, 512, 512)), ushort(EMID_RESERVED));
        EXPECT_EQ(closestenvmap(vec(700, 512, 512)), ushort(EMID_SKY));
    }

    TEST_F(envmaptest, thesizefollowsenvmapsizeortheentity)
    {
        blocks();
        // envmapsize, the entity's size attribute (0: envmapsize), the edge:
        // 2^size, but no more than the window's 64.
        struct { int envmapsize, attr, edge; } cases[] = { { 4, 0, 16 }, { 5, 0, 32 }, { 7, 0, 64 }, { 4, 5, 32 } };
        extentity *e = envmapentity();
        for(auto &c : cases)
        {
            scriptrun::eval("CAPI.setvar('envmapsize', " + std::to_string(c.envmapsize) + ")");
            ASSERT_EQ(envmapsize, c.envmapsize);
            e->attr2 = short(c.attr);
            scriptrun::eval("CAPI.recalc()");
            std::string what = "envmapsize " + std::to_string(c.envmapsize) + " size " + std::to_string(c.attr);
            checkfaces(lookupenvmap(ushort(EMID_RESERVED)), c.edge, what.c_str());
        }
    }

    // The entity's blur attribute softens the block's edges on the faces:
    // unblurred every texel is the block's white or a sky colour; the 3x3
    // blur (1) leaves texels between the two along the edges, the 5x5 blur
    // (2 and more) a wider band of them.
    TEST_F(envmaptest, blursoftenstheedges)
    {
        blocks();
        extentity *e = envmapentity();
        auto between = [&](int blur)
        {
            e->attr3 = short(blur);
            rebuild();
            cubeface f = readface(lookupenvmap(ushort(EMID_RESERVED)), 1);
            int n = 0;
            loop(y, f.size) loop(x, f.size)
            {
                rgb c = f.at(x, y);
                if(!near(c, white, 12) && !near(c, { sides[1].r, sides[1].g, sides[1].b }, 12)) n++;
            }
            return n;
        };
        int sharp = between(0), soft = between(1), softer = between(5);
        EXPECT_EQ(sharp, 0);
        EXPECT_GT(soft, 10);
        EXPECT_GT(softer, soft);
    }

    TEST_F(envmaptest, afacesavedasimagepassespngcheck)
    {
        blocks();
        envmapentity();
        rebuild();
        cubeface f = readface(lookupenvmap(ushort(EMID_RESERVED)), 1);
        ASSERT_EQ(f.size, 64);
        ImageData img(f.size, f.size, 3);
        memcpy(img.data, f.data.data(), f.data.size());
        ASSERT_TRUE(savepng("envmap_rt.png", img));
        testsupport::runresult check = testsupport::shell("pngcheck '" + shaderenv::home() + "/envmap_rt.png'");
        EXPECT_EQ(check.status, 0) << check.output;
    }

    TEST_F(envmaptest, abadnameisrefusedandthesky_smapstays)
    {
        envmapentity();
        const char *bad[] = { "../envsky", "/tmp/envsky", "test/../../envsky", "<mad:1/0/0>test/envsky" };
        for(const char *name : bad)
        {
            std::string log = setsky(name);
            EXPECT_NE(log.find("skybox refused"), std::string::npos) << name << ": " << log;
            rebuild();
            GLuint sky = lookupenvmap(ushort(EMID_SKY));
            ASSERT_NE(sky, 0u) << name;
            cubeface f = readface(sky, 1);
            ASSERT_GT(f.size, 0) << name;
            EXPECT_TRUE(near(f.at(f.size / 2, f.size / 2), { 0, 255, 0 }, 8)) << name << " kept the sky's map";
            // Asked for by a model or a slot, such a name loads nothing.
            shaderenv::clearconsole();
            EXPECT_EQ(cubemapload(name), nullptr) << name;
            EXPECT_NE(shaderenv::console().find("envmap refused"), std::string::npos) << name;
        }
    }

    // Texture coordinates generated and cube maps enabled on units 0 and 1,
    // which the tracked state does not cover.
    void expectnotexgen(const char *what)
    {
        const GLenum gens[4] = { GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q };
        loopk(2)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + k);
            loopi(4) EXPECT_FALSE(glIsEnabled(gens[i])) << what << " left texture coordinate " << i << " generated on unit " << k;
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB)) << what << " left the cube map on unit " << k;
        }
        glActiveTexture_(GL_TEXTURE0_ARB);
    }

    // A pool under the camera, which looks straight down: without the
    // reflection texture the water mirrors the sky's up side from its
    // environment map, alone over what lies below or over the refraction.
    // Two skies that differ only there give water that differs by a share
    // of that side's change, the same share in each channel (the map is
    // mixed in linearly: by the vertex alpha through the fixed path's
    // combiners, by the fresnel term in the shaders); without the map they
    // give the same. The pass leaves the GL state as it found it.
    TEST_F(envmaptest, withoutreflectionsthewatershowstheenvironmentmap)
    {
        colourslot("<envmaptest>", 2, 128, 128, 128);
        for(int x = 256; x < 768; x += 64) for(int y = 256; y < 768; y += 64) solid(x, y, 64, 64, 2);
        for(int x = 448; x < 576; x += 64) for(int y = 448; y < 576; y += 64) cellat(x, y, 128, 64).material = MAT_WATER;
        writesky("greenup", 5, 1);
        int oldreflect = waterreflect, oldrefract = waterrefract, oldenv = waterenvmap;
        waterreflect = 0;
        auto water = [&](const char *sky, int env)
        {
            waterenvmap = env;
            setsky(sky);
            rebuild();
            fov = 90;
            place(vec(512, 512, 400), 0, -90);
            shaderenv::drawframe();
            std::vector<unsigned char> p = shaderenv::pixel(W / 2, H / 2);
            return rgb(p.begin(), p.end());
        };
        for(int refract : { 0, 1 })
        {
            waterrefract = refract;
            std::string what = refract ? "over the refraction" : "alone";
            rgb magenta = water("test/envsky", 1), green = water("test/greenup", 1);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
            glstate::worldframe();
            const glstate::pass passes[] = { { what.c_str(), [] { renderwater(); } } };
            glstate::expectunchanged(passes);
            expectnotexgen(what.c_str());
            rgb plainmagenta = water("test/envsky", 0), plaingreen = water("test/greenup", 0);
            int dr = magenta[0] - green[0], dg = green[1] - magenta[1], db = magenta[2] - green[2];
            EXPECT_GT(dg, 40) << what << ": " << magenta[1] << " " << green[1];
            EXPECT_NEAR(dr, dg, 6) << what << ": " << magenta[0] << " " << green[0];
            EXPECT_NEAR(db, dg, 6) << what << ": " << magenta[2] << " " << green[2];
            EXPECT_TRUE(near(plainmagenta, plaingreen, 2)) << what;
        }
        waterreflect = oldreflect;
        waterrefract = oldrefract;
        waterenvmap = oldenv;
    }

    // A glass cube before the camera, which looks along +y with the sky
    // behind: the view ray mirrored in the glass points back along -y, at
    // the sky's ft side. Two skies that differ only there give glass that
    // differs by that side's colour when glass reflects its map
    // (glassenv), and the same plain tint when it does not.
    TEST_F(envmaptest, glassreflectsitsenvironmentmap)
    {
        cellat(480, 512, 480, 32).material = MAT_GLASS;
        writesky("redfront", 2, 0);
        var::cvar *glassenv = var::get("glassenv");
        ASSERT_TRUE(glassenv);
        auto glass = [&](const char *sky, int env)
        {
            glassenv->set(env, true, true);
            setsky(sky);
            rebuild();
            fov = 60;
            place(vec(496, 400, 496), 0);
            shaderenv::drawframe();
            std::vector<unsigned char> p = shaderenv::pixel(W / 2, H / 2);
            return rgb(p.begin(), p.end());
        };
        rgb blue = glass("test/envsky", 1), red = glass("test/redfront", 1);
        rgb plainblue = glass("test/envsky", 0), plainred = glass("test/redfront", 0);
        glassenv->set(1, true, true);
        EXPECT_GT(red[0] - blue[0], 30) << blue[0] << " " << red[0];
        EXPECT_GT(blue[2] - red[2], 30) << blue[2] << " " << red[2];
        EXPECT_TRUE(near(plainblue, plainred, 2));
        // Plain glass keeps 0.7 of red and 0.85 of green at each of its two
        // faces over the sky's yellow bk side.
        EXPECT_NEAR(plainblue[0], 255 * 0.49f, 6);
        EXPECT_NEAR(plainblue[1], 255 * 0.7225f, 6);
    }
}
