// The camera's projection services, judged by where a marker lands on
// screen and by the GL state they leave: the flips and the quarter turn of
// cube-map faces, the depth scale, the projection stack of one GL level,
// polygon offset in both of its forms, the inverse matrices, the avatar's
// place and the environment matrix.
#include "cullworld.h"
#include "environment.h"
#include "glcaps.h"
#include "rendercull.h"
#include "renderer.h"
#include "renderframe.h"
#include "localplayer.h"

namespace
{
    using namespace cullworld;

    // The camera at (512, 256, 512), yaw 0 (looking along +y), horizontal
    // field of view 90 on the 4:3 window, so tan(fovy / 2) = 0.75. The
    // change of axes puts a world point p at eye (-(p.x - 512), p.z - 512,
    // -(p.y - 256)); the marker at (552, 456, 542) is at eye (-40, 30, -200):
    // x = -40 / 200 = -0.2 on screen, y = 30 / (200 * 0.75) = 0.2.
    struct projectiontest : culltest
    {
        const vec marker = vec(552, 456, 542);

        void SetUp() override
        {
            culltest::SetUp();
            place(vec(512, 256, 512), 0);
            curfov = fov;
            aspect = float(W) / H;
            fovy = 2 * atan2f(tanf(curfov / 2 * RAD), aspect) / RAD;
            farplane = 2 * worldsize;
        }

        void TearDown() override
        {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            culltest::TearDown();
        }

        void view(bool flipx = false, bool flipy = false, bool swapxy = false, float zscale = 1)
        {
            project(fovy, aspect, farplane, flipx, flipy, swapxy, zscale);
            transplayer();
            readmatrices();
        }

        // A red square of edge 4 around p, facing the camera (constant y).
        static void square(const vec &p, float r = 2)
        {
            glBegin(GL_QUADS);
            glVertex3f(p.x - r, p.y, p.z - r);
            glVertex3f(p.x + r, p.y, p.z - r);
            glVertex3f(p.x + r, p.y, p.z + r);
            glVertex3f(p.x - r, p.y, p.z + r);
            glEnd();
        }

        // The centre of the red pixels, in pixels from the top left.
        static bool redcentre(const std::vector<uchar> &f, float &cx, float &cy)
        {
            double sx = 0, sy = 0;
            int n = 0;
            loop(y, H) loop(x, W)
            {
                const uchar *p = at(f, x, y);
                if(p[0] > 250 && p[1] < 5 && p[2] < 5)
                {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    n++;
                }
            }
            if(!n) return false;
            cx = float(sx / n);
            cy = float(sy / n);
            return true;
        }

        std::vector<uchar> drawmarker()
        {
            glcontext::clearframe();
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_TEXTURE_2D);
            glColor3ub(255, 0, 0);
            square(marker);
            glEnable(GL_TEXTURE_2D);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return glcontext::readframe();
        }
    };

    TEST_F(projectiontest, flipsandthequarterturnmovethemarker)
    {
        // Where the marker's screen point (-0.2, 0.2) goes: each flip
        // negates its axis; the quarter turn with its own vertical flip
        // swaps the axes, (x, y) -> (sy * y, sx * x) with the flips' signs.
        struct face
        {
            const char *name;
            bool flipx, flipy, swapxy;
            float x, y;
        } faces[] = {
            { "plain", false, false, false, -0.2f, 0.2f },
            { "flipx", true, false, false, 0.2f, 0.2f },
            { "flipy", false, true, false, -0.2f, -0.2f },
            { "swapxy", false, false, true, 0.2f, -0.2f },
            { "swapxy flipx", true, false, true, 0.2f, 0.2f },
            { "swapxy flipy", false, true, true, -0.2f, -0.2f },
            { "all three", true, true, true, -0.2f, 0.2f },
        };
        for(const face &c : faces)
        {
            SCOPED_TRACE(c.name);
            view(c.flipx, c.flipy, c.swapxy);
            float cx, cy;
            ASSERT_TRUE(redcentre(drawmarker(), cx, cy));
            EXPECT_NEAR(cx, (c.x + 1) / 2 * W, 1.5f);
            EXPECT_NEAR(cy, (1 - c.y) / 2 * H, 1.5f);
        }
    }

    // The depth scale multiplies the depth row of the projection and
    // nothing else.
    TEST_F(projectiontest, thedepthscalescalesdepthalone)
    {
        view();
        glmatrixf plain = projmatrix;
        view(false, false, false, 0.5f);
        loopi(16)
        {
            float want = i % 4 == 2 ? plain[i] * 0.5f : plain[i];
            EXPECT_NEAR(projmatrix[i], want, 1e-6f * max(1.0f, fabsf(want))) << i;
        }
    }

    static glmatrixf glprojection()
    {
        glmatrixf m;
        glGetFloatv(GL_PROJECTION_MATRIX, m.v);
        return m;
    }

    static int projectionstack()
    {
        GLint depth = 0;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        return depth;
    }

    // One GL level for any depth of pushes: a nested pop goes back to what
    // the outermost push saved; a pop too many changes nothing.
    TEST_F(projectiontest, theprojectionstackusesonelevel)
    {
        view();
        glmatrixf original = projmatrix, a, b;
        a.identity();
        a.scale(2, 2, 2);
        b.identity();
        b.scale(3, 3, 3);
        pushprojection(a);
        EXPECT_EQ(glprojection(), a);
        EXPECT_EQ(projectionstack(), 2);
        pushprojection(b);
        EXPECT_EQ(glprojection(), b);
        EXPECT_EQ(projectionstack(), 2);
        EXPECT_EQ(projectiondepth(), 2);
        popprojection();
        EXPECT_EQ(glprojection(), original) << "the outermost push's matrix, not the inner one's";
        EXPECT_EQ(projectionstack(), 2);
        pushprojection();
        EXPECT_EQ(glprojection(), original) << "the default keeps the current matrix";
        popprojection();
        popprojection();
        EXPECT_EQ(projectiondepth(), 0);
        EXPECT_EQ(projectionstack(), 1);
        EXPECT_EQ(glprojection(), original);
        popprojection();
        EXPECT_EQ(projectionstack(), 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A decal drawn at the very depth of a surface loses the depth test
    // (less) without an offset and wins it with either form of the offset.
    // The window's depth buffer has 32 bits, whose unit is far below what
    // the rasteriser's float depth resolves, so GL's offset is given
    // thousands of units here.
    TEST_F(projectiontest, polygonoffsetbringsadecalforward)
    {
        float olddepthoffset = depthoffset, oldunits = polygonoffsetunits;
        polygonoffsetunits = -10000;
        for(float offset : { 0.0f, 0.01f })
        {
            SCOPED_TRACE(offset ? "depth offset" : "GL polygon offset");
            depthoffset = offset;
            for(bool withoffset : { false, true })
            {
                view();
                glcontext::clearframe();
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_LESS);
                glDisable(GL_TEXTURE_2D);
                glColor3ub(0, 0, 255);
                square(marker, 20);
                if(withoffset) enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
                if(withoffset && offset)
                {
                    EXPECT_EQ(projectionstack(), 2);
                    glmatrixf want = projmatrix;
                    want[14] += offset * projmatrix[10];
                    EXPECT_EQ(glprojection(), want);
                    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                }
                if(withoffset && !offset)
                {
                    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                    GLfloat factor = 0, units = 0;
                    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
                    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
                    EXPECT_EQ(factor, polygonoffsetfactor);
                    EXPECT_EQ(units, polygonoffsetunits);
                }
                glColor3ub(255, 0, 0);
                square(marker, 20);
                if(withoffset)
                {
                    // Even when the setting changes in between, the disable
                    // undoes what the enable did.
                    depthoffset = offset ? 0 : 0.01f;
                    disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
                    depthoffset = offset;
                }
                glEnable(GL_TEXTURE_2D);
                glDisable(GL_DEPTH_TEST);
                EXPECT_EQ(projectionstack(), 1);
                EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                EXPECT_EQ(glprojection(), projmatrix);
                std::vector<uchar> f = glcontext::readframe();
                const uchar *p = at(f, int(0.4f * W), int(0.4f * H));
                if(withoffset) EXPECT_EQ(p[0], 255) << "the decal shows";
                else EXPECT_EQ(p[2], 255) << "the surface keeps the pixel";
            }
        }
        depthoffset = olddepthoffset;
        polygonoffsetunits = oldunits;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // The inverses undo their matrices: every point of the screen's centre
    // lies on the camera's line of sight (x 512, z 512).
    TEST_F(projectiontest, theinversematricesundotheview)
    {
        place(vec(300, 200, 600), 30, -20);
        view();
        glmatrixf product;
        product.mul(invmvmatrix, mvmatrix);
        loopi(16) EXPECT_NEAR(product[i], i % 5 ? 0 : 1, 1e-4f) << i;
        vec forward(30 * RAD, -20 * RAD);
        for(float z : { -0.5f, 0.0f, 0.9f })
        {
            vec p = invmvpmatrix.perspectivetransform(vec(0, 0, z));
            vec d = vec(p).sub(cam.o);
            EXPECT_NEAR(vec(d).cross(d, forward).magnitude() / d.magnitude(), 0, 1e-3f) << z;
            EXPECT_GT(d.dot(forward), 0);
        }
    }

    // A point drawn with the avatar's field of view shows where the normal
    // view shows the world point calcavatarpos gives. In eye space the
    // avatar's tangent a and the view's b scale the off-axis parts by b / a.
    TEST_F(projectiontest, theavatarsplacematchesthenormalview)
    {
        view();
        float b = tanf(fovy / 2 * RAD);
        struct avatar
        {
            float fov;
        } avatars[] = { { fovy }, { 65 }, { 30 } };
        for(const avatar &c : avatars)
        {
            SCOPED_TRACE(c.fov);
            curavatarfov = c.fov;
            float a = tanf(c.fov / 2 * RAD), k = b / a;
            // Eye (-40, 30, -200) scaled on screen by 1/a; seen in the view
            // at eye (-40 k, 30 k, -200), that is world (512 + 40 k, 456,
            // 512 + 30 k).
            vec want = vec(512 + 40 * k, 456, 512 + 30 * k).sub(cam.o).rescale(50).add(cam.o);
            vec got = calcavatarpos(marker, 50);
            EXPECT_NEAR(got.dist(want), 0, 1e-2f) << got.x << " " << got.y << " " << got.z;
        }
        curavatarfov = 65;
    }

    // The environment matrix turns eye directions back into the world:
    // straight ahead of a camera at yaw 90 is world -x.
    TEST_F(projectiontest, theenvironmentmatrixmapseyedirectionstotheworld)
    {
        place(vec(512, 512, 512), 90);
        view();
        setenvmatrix();
        vec ahead = envmatrix.transformnormal(vec(0, 0, -1)), up = envmatrix.transformnormal(vec(0, 1, 0));
        EXPECT_NEAR(ahead.x, -1, 1e-5f);
        EXPECT_NEAR(ahead.y, 0, 1e-5f);
        EXPECT_NEAR(up.z, 1, 1e-5f);
    }

    // While a reflection in the plane z = 400 is drawn, the view shows the
    // world mirrored: a sphere's rectangle is that of its mirror image
    // (z -> 800 - z), and the environment matrix sends a direction looking
    // down to one looking up.
    TEST_F(projectiontest, areflectionmirrorsthesphereandtheenvironment)
    {
        place(vec(512, 256, 512), 0, -30);
        view();
        float plain[4], mirrored[4];
        calcspherescissor(vec(512, 500, 300), 20, plain[0], plain[1], plain[2], plain[3]);
        reflecting = true;
        reflectz = 400;
        calcspherescissor(vec(512, 500, 500), 20, mirrored[0], mirrored[1], mirrored[2], mirrored[3]);
        loopi(4) EXPECT_NEAR(mirrored[i], plain[i], 1e-5f) << i;
        setenvmatrix();
        vec ahead = envmatrix.transformnormal(vec(0, 0, -1));
        reflecting = false;
        reflectz = 1e16f;
        // Ahead is 30 degrees down; its mirror 30 degrees up.
        EXPECT_NEAR(ahead.z, sinf(30 * RAD), 1e-5f);
        EXPECT_NEAR(ahead.y, cosf(30 * RAD), 1e-5f);
    }

    TEST_F(projectiontest, thirdpersonisanycamerabuttheplayersown)
    {
        dynent *oldplayer = player;
        player = &cam;
        EXPECT_FALSE(isthirdperson());
        reflecting = true;
        EXPECT_TRUE(isthirdperson()) << "a reflection shows the player";
        reflecting = false;
        dynent other;
        camera1 = &other;
        EXPECT_TRUE(isthirdperson());
        camera1 = &cam;
        player = oldplayer;
    }
}
