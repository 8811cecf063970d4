/*
 * Forwards GL calls to the driver while tallying them by name in one shared map. Two sets of
 * wrappers feed it through hit: functions swapped into the engine's extension pointers, and
 * functions the linker puts in place of the core entry points. A test calls start, draws, then
 * reads the tally; calls made before the first start are forwarded uncounted.
 */
#include "glcount.h"
#include "glcaps.h"

#include <sstream>

namespace glcount
{
    static std::map<std::string, int> counts;
    static bool counting = false;

    // The name is the stringized macro argument, so extension entries keep their trailing
    // underscore: glBindBuffer_ is a key, glBindBuffer is not.
    static void hit(const char *name)
    {
        if(counting) counts[name]++;
    }

#define GLCOUNT_POINTERS(F) \
    F(glActiveTexture_, PFNGLACTIVETEXTUREARBPROC, (GLenum a), (a)) \
    F(glClientActiveTexture_, PFNGLCLIENTACTIVETEXTUREARBPROC, (GLenum a), (a)) \
    F(glBindBuffer_, PFNGLBINDBUFFERARBPROC, (GLenum a, GLuint b), (a, b)) \
    F(glUseProgramObject_, PFNGLUSEPROGRAMOBJECTARBPROC, (GLhandleARB a), (a)) \
    F(glUniform1i_, PFNGLUNIFORM1IARBPROC, (GLint a, GLint b), (a, b)) \
    F(glUniform1fv_, PFNGLUNIFORM1FVARBPROC, (GLint a, GLsizei b, const GLfloat *c), (a, b, c)) \
    F(glUniform2fv_, PFNGLUNIFORM2FVARBPROC, (GLint a, GLsizei b, const GLfloat *c), (a, b, c)) \
    F(glUniform3fv_, PFNGLUNIFORM3FVARBPROC, (GLint a, GLsizei b, const GLfloat *c), (a, b, c)) \
    F(glUniform4fv_, PFNGLUNIFORM4FVARBPROC, (GLint a, GLsizei b, const GLfloat *c), (a, b, c))

// Each pointer's original value is kept here, and the counted function below calls through it.
#define GLCOUNT_REAL(var, type, params, args) static type real##var = nullptr;
    GLCOUNT_POINTERS(GLCOUNT_REAL)
#define GLCOUNT_COUNTED(var, type, params, args) \
    static void APIENTRY counted##var params { hit(#var); real##var args; }
    GLCOUNT_POINTERS(GLCOUNT_COUNTED)

    static void wrappointers()
    {
        // The swap must happen once only: a second one would store the counted function as its own
        // real one, and calling it would recurse without end. The extension pointers must
        // therefore be loaded before the first start, as one still null then is not wrapped later.
        static bool wrapped = false;
        if(wrapped) return;
        wrapped = true;
// A null pointer stays null, so code that tests it for a missing extension still sees it missing.
#define GLCOUNT_SWAP(var, type, params, args) \
        if(var) { real##var = var; var = counted##var; }
        GLCOUNT_POINTERS(GLCOUNT_SWAP)
    }

    void start()
    {
        wrappointers();
        counts.clear();
        counting = true;
    }

    int total()
    {
        int n = 0;
        for(const auto &c : counts) n += c.second;
        return n;
    }

    int calls(const std::string &name)
    {
        // Looking up with find keeps a query for an uncalled name from adding a zero entry to the
        // map.
        auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }

    // The reference is to the live map, so the next start empties it; copy it to compare two runs.
    const std::map<std::string, int> &all() { return counts; }

    std::string describe()
    {
        std::ostringstream out;
        for(const auto &c : counts) out << c.first << " " << c.second << "\n";
        return out.str();
    }
}

// The core entry points, wrapped at the link (CMakeLists.txt lists them).
#define GLCOUNT_CORE(F) \
    F(glBindTexture, (GLenum a, GLuint b), (a, b)) \
    F(glEnable, (GLenum a), (a)) \
    F(glDisable, (GLenum a), (a)) \
    F(glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d)) \
    F(glColor4fv, (const GLfloat *a), (a)) \
    F(glColor3ub, (GLubyte a, GLubyte b, GLubyte c), (a, b, c)) \
    F(glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d)) \
    F(glDepthMask, (GLboolean a), (a)) \
    F(glDepthFunc, (GLenum a), (a)) \
    F(glBlendFunc, (GLenum a, GLenum b), (a, b)) \
    F(glCullFace, (GLenum a), (a)) \
    F(glTexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c)) \
    F(glTexEnvf, (GLenum a, GLenum b, GLfloat c), (a, b, c)) \
    F(glTexEnvfv, (GLenum a, GLenum b, const GLfloat *c), (a, b, c)) \
    F(glTexGeni, (GLenum a, GLenum b, GLint c), (a, b, c)) \
    F(glMatrixMode, (GLenum a), (a)) \
    F(glLoadIdentity, (), ()) \
    F(glScalef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c)) \
    F(glTranslatef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c)) \
    F(glEnableClientState, (GLenum a), (a)) \
    F(glDisableClientState, (GLenum a), (a)) \
    F(glVertexPointer, (GLint a, GLenum b, GLsizei c, const GLvoid *d), (a, b, c, d)) \
    F(glTexCoordPointer, (GLint a, GLenum b, GLsizei c, const GLvoid *d), (a, b, c, d)) \
    F(glColorPointer, (GLint a, GLenum b, GLsizei c, const GLvoid *d), (a, b, c, d)) \
    F(glFogf, (GLenum a, GLfloat b), (a, b)) \
    F(glFogi, (GLenum a, GLint b), (a, b)) \
    F(glFogfv, (GLenum a, const GLfloat *b), (a, b))

// C linkage keeps the names unmangled, as the linker matches them by plain symbol.
extern "C"
{
#define GLCOUNT_WRAP(name, params, args) \
    void __real_##name params; \
    void __wrap_##name params; \
    void __wrap_##name params { glcount::hit(#name); __real_##name args; }
    GLCOUNT_CORE(GLCOUNT_WRAP)
}
