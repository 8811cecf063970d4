// Under a window (the GL context of the pixel tests) the pool puts the
// arrays of a generated map into GL buffer objects: the upload raises no GL error, reading the buffers back gives
// exactly what the headless build keeps in memory, and a map reset deletes
// every buffer again.
#include "vafixture.h"
#include "glcaps.h"
#include "glcontext.h"

#include "SDL.h"

#include <map>
#include <string>
#include <tuple>

namespace
{
    using namespace vaworlds;

    // Every array's opaque indices and own vertices, as readva hands them out.
    std::map<std::tuple<int, int, int, int>, std::string> readback()
    {
        std::map<std::tuple<int, int, int, int>, std::string> data;
        loopv(valist)
        {
            vtxarray *va = valist[i];
            ushort *e;
            uchar *v;
            if(!readva(va, e, v)) continue;
            std::string &s = data[std::make_tuple(va->o.x, va->o.y, va->o.z, va->size)];
            s.assign((const char *)e, va->tris * 3 * sizeof(ushort));
            s.append((const char *)v, va->verts * sizeof(vertex));
            delete[] e;
            delete[] v;
        }
        return data;
    }

    TEST_F(vatest, uploadsintobufferobjectsandfreesthemonreset)
    {
        ASSERT_TRUE(hasVBO) << "the test driver offers buffer objects";
        auto isbuffer = (PFNGLISBUFFERARBPROC)SDL_GL_GetProcAddress("glIsBufferARB");
        ASSERT_TRUE(isbuffer);
        while(glGetError() != GL_NO_ERROR) {}

        // The same map built into memory copies first.
        hasVBO = false;
        hills(10, 32);
        calcmerges();
        allchanged(false);
        std::map<std::tuple<int, int, int, int>, std::string> inmemory = readback();
        ASSERT_FALSE(inmemory.empty());
        emptyworld(10);
        EXPECT_EQ(numvbos(), 0);

        hasVBO = true;
        hills(10, 32);
        calcmerges();
        allchanged(false);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after the upload";
        ASSERT_GT(numvbos(), 0);
        std::vector<GLuint> ids;
        loopv(valist)
        {
            const vtxarray *va = valist[i];
            EXPECT_EQ(va->vdata, nullptr) << "buffer objects keep no memory copy";
            for(uint id : { va->vbuf, va->ebuf, va->skybuf }) if(id)
            {
                EXPECT_TRUE(isbuffer(id)) << id;
                ids.push_back(id);
            }
        }
        EXPECT_EQ(readback(), inmemory) << "the buffers hold what was built";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after reading back";

        emptyworld(10);
        EXPECT_EQ(numvbos(), 0) << "a map reset frees every buffer";
        EXPECT_EQ(allocva, 0);
        for(GLuint id : ids) EXPECT_FALSE(isbuffer(id)) << id;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after the reset";
    }
}
