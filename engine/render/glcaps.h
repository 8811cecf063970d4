// What the graphics driver can do: one flag per usable extension, the entry
// points fetched for them, the driver workarounds and tuning the detection
// sets, and the choice between the GLSL and the fixed-function path. All of
// it is decided once at start-up and only read afterwards.
#ifndef KORVEX_GLCAPS_H
#define KORVEX_GLCAPS_H

// The driver's own extension header, not SDL's older copy.
#ifndef NO_SDL_GLEXT
#define NO_SDL_GLEXT
#endif
#include "SDL_opengl.h"
#include <GL/glext.h>

// Some flags imply others. hasTEX, hasTE3, hasTE4 and hasD3 are set only with hasTE, hasFBB only
// with hasFBO, and hasNVPCF only with hasSH. hasDT also sets hasSGIDT, and hasSH also sets
// hasSGISH, so testing the SGIX flag covers both kinds.
extern bool hasTE, hasTEX, hasTE3, hasTE4, hasD3, hasMT, hasVBO, hasPBO, hasDRE, hasMDA, hasTF, hasNVFB,
            hasFBO, hasFBB, hasOQ, hasVP, hasFP, hasGLSL, hasVP2, hasVP3, hasPP, hasUBO, hasBUE, hasTR,
            hasDS, hasBE, hasBC, hasFC, hasCM, hasNP2, hasTC, hasAF, hasGM, hasDT, hasSGIDT, hasSH,
            hasSGISH, hasNVPCF, hasRN;

// The values of renderpath. It starts at 0, so until gl_init has chosen, it reads as the
// fixed-function path.
enum { R_FIXEDFUNCTION = 0, R_GLSLANG = 1 };

// usevp2, usevp3, usetexrect, hasglsl, useubo and usebue mirror the flags hasVP2, hasVP3, hasTR,
// hasGLSL, hasUBO and hasBUE as variables. The detection raises each pair in the same row, and a
// change to one must keep the other in step.
extern int &renderpath, &dbgexts, &avoidshaders, &minimizetcusage, &emulatefog, &usevp2, &usevp3,
           &usetexrect, &hasglsl, &useubo, &usebue;
// Switches for driver workarounds, 0 by default. The detection raises some of them together with
// the feature they concern: ati_minmax_bug only when blend_minmax exists, ati_ubo_bug only with
// one of the two uniform buffer extensions, and nvidia_scissor_bug only with framebuffer objects
// but no float textures.
extern int &ati_skybox_bug, &ati_oq_bug, &ati_minmax_bug, &ati_dph_bug, &ati_teximage_bug, &ati_line_bug,
           &ati_cubemap_bug, &ati_ubo_bug, &nvidia_scissor_bug, &apple_glsldepth_bug, &apple_ff_bug,
           &apple_vp_bug, &sdl_backingstore_bug, &intel_quadric_bug, &mesa_program_bug;

// The entry points, grouped as the detection fetches them: type, the
// pointer's name (the function's without its vendor suffix, with a trailing
// underscore) and the driver's name. Callers test the capability flag,
// never the pointer.
#define GLCAPS_MULTITEXTURE(F) \
    F(PFNGLACTIVETEXTUREARBPROC, glActiveTexture_, "glActiveTextureARB") \
    F(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTexture_, "glClientActiveTextureARB") \
    F(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2f_, "glMultiTexCoord2fARB") \
    F(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3f_, "glMultiTexCoord3fARB") \
    F(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4f_, "glMultiTexCoord4fARB")

// Serves vertex and pixel buffers alike, so it is usable when either hasVBO or hasPBO is set.
#define GLCAPS_BUFFERS(F) \
    F(PFNGLGENBUFFERSARBPROC, glGenBuffers_, "glGenBuffersARB") \
    F(PFNGLBINDBUFFERARBPROC, glBindBuffer_, "glBindBufferARB") \
    F(PFNGLMAPBUFFERARBPROC, glMapBuffer_, "glMapBufferARB") \
    F(PFNGLUNMAPBUFFERARBPROC, glUnmapBuffer_, "glUnmapBufferARB") \
    F(PFNGLBUFFERDATAARBPROC, glBufferData_, "glBufferDataARB") \
    F(PFNGLBUFFERSUBDATAARBPROC, glBufferSubData_, "glBufferSubDataARB") \
    F(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffers_, "glDeleteBuffersARB") \
    F(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubData_, "glGetBufferSubDataARB")

// Fetched under hasDRE.
#define GLCAPS_DRAWRANGE(F) \
    F(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElements_, "glDrawRangeElementsEXT")

// Fetched under hasMDA, separately from the range drawing above, as a driver may offer either
// without the other.
#define GLCAPS_MULTIDRAW(F) \
    F(PFNGLMULTIDRAWARRAYSEXTPROC, glMultiDrawArrays_, "glMultiDrawArraysEXT") \
    F(PFNGLMULTIDRAWELEMENTSEXTPROC, glMultiDrawElements_, "glMultiDrawElementsEXT")

// Fetched under hasFBO. glGenerateMipmap_ belongs to this extension, so hasFBO is its flag and not
// hasGM, which stands for the older automatic mipmap generation.
#define GLCAPS_FRAMEBUFFER(F) \
    F(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbuffer_, "glBindRenderbufferEXT") \
    F(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffers_, "glDeleteRenderbuffersEXT") \
    F(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffers_, "glGenRenderbuffersEXT") \
    F(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorage_, "glRenderbufferStorageEXT") \
    F(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatus_, "glCheckFramebufferStatusEXT") \
    F(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebuffer_, "glBindFramebufferEXT") \
    F(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffers_, "glDeleteFramebuffersEXT") \
    F(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffers_, "glGenFramebuffersEXT") \
    F(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2D_, "glFramebufferTexture2DEXT") \
    F(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbuffer_, "glFramebufferRenderbufferEXT") \
    F(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmap_, "glGenerateMipmapEXT")

// Looked for only once hasFBO is set, so hasFBB alone is a sufficient test.
#define GLCAPS_FRAMEBUFFERBLIT(F) \
    F(PFNGLBLITFRAMEBUFFEREXTPROC, glBlitFramebuffer_, "glBlitFramebufferEXT")

// Kept apart from the other query functions because it is needed to decide hasOQ. It can therefore
// be non-null while hasOQ is false, when the counter turns out to have 0 bits.
#define GLCAPS_QUERYCOUNTER(F) \
    F(PFNGLGETQUERYIVARBPROC, glGetQueryiv_, "glGetQueryivARB")

// Fetched only after the counter has proved to have more than 0 bits.
#define GLCAPS_QUERIES(F) \
    F(PFNGLGENQUERIESARBPROC, glGenQueries_, "glGenQueriesARB") \
    F(PFNGLDELETEQUERIESARBPROC, glDeleteQueries_, "glDeleteQueriesARB") \
    F(PFNGLBEGINQUERYARBPROC, glBeginQuery_, "glBeginQueryARB") \
    F(PFNGLENDQUERYARBPROC, glEndQuery_, "glEndQueryARB") \
    F(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectiv_, "glGetQueryObjectivARB") \
    F(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuiv_, "glGetQueryObjectuivARB")

// One set of functions for both vertex and fragment programs, told apart by their target argument.
// It is fetched only when the driver lists both extensions.
#define GLCAPS_PROGRAMS(F) \
    F(PFNGLGENPROGRAMSARBPROC, glGenPrograms_, "glGenProgramsARB") \
    F(PFNGLDELETEPROGRAMSARBPROC, glDeletePrograms_, "glDeleteProgramsARB") \
    F(PFNGLBINDPROGRAMARBPROC, glBindProgram_, "glBindProgramARB") \
    F(PFNGLPROGRAMSTRINGARBPROC, glProgramString_, "glProgramStringARB") \
    F(PFNGLGETPROGRAMIVARBPROC, glGetProgramiv_, "glGetProgramivARB") \
    F(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4f_, "glProgramEnvParameter4fARB") \
    F(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fv_, "glProgramEnvParameter4fvARB")

// Generic vertex attributes are shared by assembly programs and GLSL. The program row fetches them
// first, and the GLSL row does so only if that one did not.
#define GLCAPS_VERTEXATTRIBS(F) \
    F(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArray_, "glEnableVertexAttribArrayARB") \
    F(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArray_, "glDisableVertexAttribArrayARB") \
    F(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointer_, "glVertexAttribPointerARB")

// The ARB object model uses one handle type for shaders and programs, so glDeleteObject_,
// glGetObjectParameteriv_ and glGetInfoLog_ work on either. The group may be fetched while hasGLSL
// stays false, when checkglslsupport turns the driver down.
#define GLCAPS_GLSL(F) \
    F(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObject_, "glCreateProgramObjectARB") \
    F(PFNGLDELETEOBJECTARBPROC, glDeleteObject_, "glDeleteObjectARB") \
    F(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObject_, "glUseProgramObjectARB") \
    F(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObject_, "glCreateShaderObjectARB") \
    F(PFNGLSHADERSOURCEARBPROC, glShaderSource_, "glShaderSourceARB") \
    F(PFNGLCOMPILESHADERARBPROC, glCompileShader_, "glCompileShaderARB") \
    F(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameteriv_, "glGetObjectParameterivARB") \
    F(PFNGLATTACHOBJECTARBPROC, glAttachObject_, "glAttachObjectARB") \
    F(PFNGLGETINFOLOGARBPROC, glGetInfoLog_, "glGetInfoLogARB") \
    F(PFNGLLINKPROGRAMARBPROC, glLinkProgram_, "glLinkProgramARB") \
    F(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocation_, "glGetUniformLocationARB") \
    F(PFNGLUNIFORM1FARBPROC, glUniform1f_, "glUniform1fARB") \
    F(PFNGLUNIFORM2FARBPROC, glUniform2f_, "glUniform2fARB") \
    F(PFNGLUNIFORM3FARBPROC, glUniform3f_, "glUniform3fARB") \
    F(PFNGLUNIFORM4FARBPROC, glUniform4f_, "glUniform4fARB") \
    F(PFNGLUNIFORM1FVARBPROC, glUniform1fv_, "glUniform1fvARB") \
    F(PFNGLUNIFORM2FVARBPROC, glUniform2fv_, "glUniform2fvARB") \
    F(PFNGLUNIFORM3FVARBPROC, glUniform3fv_, "glUniform3fvARB") \
    F(PFNGLUNIFORM4FVARBPROC, glUniform4fv_, "glUniform4fvARB") \
    F(PFNGLUNIFORM1IARBPROC, glUniform1i_, "glUniform1iARB") \
    F(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocation_, "glBindAttribLocationARB") \
    F(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniform_, "glGetActiveUniformARB")

// Uploads several program parameters in one call; fetched under hasPP.
#define GLCAPS_PROGRAMPARAMS(F) \
    F(PFNGLPROGRAMENVPARAMETERS4FVEXTPROC, glProgramEnvParameters4fv_, "glProgramEnvParameters4fvEXT") \
    F(PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC, glProgramLocalParameters4fv_, "glProgramLocalParameters4fvEXT")

// This ARB extension defines its functions without a suffix, so the driver's names carry none. The
// buffers themselves are created and filled through the functions of GLCAPS_BUFFERS.
#define GLCAPS_UNIFORMBUFFERS(F) \
    F(PFNGLGETUNIFORMINDICESPROC, glGetUniformIndices_, "glGetUniformIndices") \
    F(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv_, "glGetActiveUniformsiv") \
    F(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex_, "glGetUniformBlockIndex") \
    F(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv_, "glGetActiveUniformBlockiv") \
    F(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding_, "glUniformBlockBinding") \
    F(PFNGLBINDBUFFERBASEPROC, glBindBufferBase_, "glBindBufferBase") \
    F(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange_, "glBindBufferRange")

// The older alternative to uniform buffers, fetched only when those are missing.
#define GLCAPS_BINDABLEUNIFORMS(F) \
    F(PFNGLUNIFORMBUFFEREXTPROC, glUniformBuffer_, "glUniformBufferEXT") \
    F(PFNGLGETUNIFORMBUFFERSIZEEXTPROC, glGetUniformBufferSize_, "glGetUniformBufferSizeEXT") \
    F(PFNGLGETUNIFORMOFFSETEXTPROC, glGetUniformOffset_, "glGetUniformOffsetEXT")

// Fetched under hasBE, the flag of the minimum and maximum blend modes.
#define GLCAPS_BLENDEQUATION(F) \
    F(PFNGLBLENDEQUATIONEXTPROC, glBlendEquation_, "glBlendEquationEXT")

#define GLCAPS_BLENDCOLOR(F) \
    F(PFNGLBLENDCOLOREXTPROC, glBlendColor_, "glBlendColorEXT")

#define GLCAPS_FOGCOORD(F) \
    F(PFNGLFOGCOORDPOINTEREXTPROC, glFogCoordPointer_, "glFogCoordPointerEXT")

// Fetched under hasTC, which asks for S3TC formats as well as general compression; a driver with
// only the latter leaves these null.
#define GLCAPS_COMPRESSION(F) \
    F(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3D_, "glCompressedTexImage3DARB") \
    F(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2D_, "glCompressedTexImage2DARB") \
    F(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1D_, "glCompressedTexImage1DARB") \
    F(PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3D_, "glCompressedTexSubImage3DARB") \
    F(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2D_, "glCompressedTexSubImage2DARB") \
    F(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1D_, "glCompressedTexSubImage1DARB") \
    F(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImage_, "glGetCompressedTexImageARB")

// Every group must appear here exactly once. A group left out would have no pointers for FETCH to
// assign, and one listed twice would define its pointers twice; both fail to compile.
#define GLCAPS_ALLENTRIES(F) \
    GLCAPS_MULTITEXTURE(F) GLCAPS_BUFFERS(F) GLCAPS_DRAWRANGE(F) GLCAPS_MULTIDRAW(F) GLCAPS_FRAMEBUFFER(F) \
    GLCAPS_FRAMEBUFFERBLIT(F) GLCAPS_QUERYCOUNTER(F) GLCAPS_QUERIES(F) GLCAPS_PROGRAMS(F) \
    GLCAPS_VERTEXATTRIBS(F) GLCAPS_GLSL(F) GLCAPS_PROGRAMPARAMS(F) GLCAPS_UNIFORMBUFFERS(F) \
    GLCAPS_BINDABLEUNIFORMS(F) GLCAPS_BLENDEQUATION(F) GLCAPS_BLENDCOLOR(F) GLCAPS_FOGCOORD(F) \
    GLCAPS_COMPRESSION(F)

// Ignores the driver's name: the row for glBlendColor_ becomes "extern PFNGLBLENDCOLOREXTPROC
// glBlendColor_;".
#define GLCAPS_DECLARE(type, var, name) extern type var;
// The detection code runs the same list to define the pointers, so a row added to a group is
// declared, defined and fetched without further edits.
GLCAPS_ALLENTRIES(GLCAPS_DECLARE)
#undef GLCAPS_DECLARE

void *getprocaddress(const char *name);
// Whether the driver's extension string contains name (a substring search).
bool hasext(const char *name);

// Call once the GL context is current and before gl_init. It fills the flags, the entry points and
// the tuning.
void gl_checkextensions();
// Sets the initial GL state with a viewport of w by h, then fixes renderpath from the detected
// flags and useshaders.
void gl_init(int w, int h, int bpp, int depth, int fsaa);
// Pushes hasext(name) onto the script stack.
void glext(const char *name);

// The shader code's checks of the driver.

#endif
