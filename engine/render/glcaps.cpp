// Detection of the driver's capabilities right after the GL context exists,
// and the initial GL state with the choice of render path.
//
// The extension tests run in a fixed order because later rows read the flags
// of earlier ones (and the vendor rules sit between them). Tuning variables
// of other subsystems are set by name: a subsystem that is not linked into
// this program simply has none to set.
#include "glcaps.h"
#include "cube.h"
#include "kx_lua.h"
#include "shadersetup.h"
#include "texture.h"


#include "SDL.h"

// Each flag starts false and the detection only raises it, so a false flag can also mean that its
// row was never reached: hasFBB stays false when hasFBO is, whatever the driver lists.
bool hasTE = false, hasTEX = false, hasTE3 = false, hasTE4 = false, hasD3 = false, hasMT = false,
     hasVBO = false, hasPBO = false, hasDRE = false, hasMDA = false, hasTF = false, hasNVFB = false,
     hasFBO = false, hasFBB = false, hasOQ = false, hasVP = false, hasFP = false, hasGLSL = false,
     hasVP2 = false, hasVP3 = false, hasPP = false, hasUBO = false, hasBUE = false, hasTR = false,
     hasDS = false, hasBE = false, hasBC = false, hasFC = false, hasCM = false, hasNP2 = false,
     hasTC = false, hasAF = false, hasGM = false, hasDT = false, hasSGIDT = false, hasSH = false,
     hasSGISH = false, hasNVPCF = false, hasRN = false;

// Gives every entry point a null definition. FETCH later fills one group at a time, so the
// pointers of a group that was not fetched stay null and must not be called.
#define GLCAPS_DEFINE(type, var, name) type var = nullptr;
GLCAPS_ALLENTRIES(GLCAPS_DEFINE)
#undef GLCAPS_DEFINE

VAR(renderpath, 1, 0, 0);
VAR(dbgexts, 0, 0, 1);
// Raised by the low-end vendor rules and read by the rows after them and by chooserenderpath. It
// steers only the automatic choice: useshaders at 1 overrides it there.
VAR(avoidshaders, 1, 0, 0);
VAR(minimizetcusage, 1, 0, 0);
VAR(emulatefog, 1, 0, 0);
VAR(usevp2, 1, 0, 0);
VAR(usevp3, 1, 0, 0);
VAR(usetexrect, 1, 0, 0);
VAR(hasglsl, 1, 0, 0);
VAR(useubo, 1, 0, 0);
VAR(usebue, 1, 0, 0);

VARP(ati_skybox_bug, 0, 0, 1);
VAR(ati_oq_bug, 0, 0, 1);
VAR(ati_minmax_bug, 0, 0, 1);
VAR(ati_dph_bug, 0, 0, 1);
VAR(ati_teximage_bug, 0, 0, 1);
VAR(ati_line_bug, 0, 0, 1);
VAR(ati_cubemap_bug, 0, 0, 1);
VAR(ati_ubo_bug, 0, 0, 1);
VAR(nvidia_scissor_bug, 0, 0, 1);
VAR(apple_glsldepth_bug, 0, 0, 1);
VAR(apple_ff_bug, 0, 0, 1);
VAR(apple_vp_bug, 0, 0, 1);
// Unlike the switches around it, this one also takes -1, which counts as true in a plain test.
VAR(sdl_backingstore_bug, -1, 0, 1);
VAR(intel_quadric_bug, 0, 0, 1);
VAR(mesa_program_bug, 0, 0, 1);

// Needs a current GL context. On some platforms the result can be non-null for a function the
// driver does not support, so it proves nothing without the extension test.
void *getprocaddress(const char *name)
{
    return SDL_GL_GetProcAddress(name);
}

// glGetString returns null on an error or without a context; the empty string in its place keeps
// strstr and the %s formats valid.
static const char *glstring(GLenum which)
{
    const char *s = (const char *)glGetString(which);
    return s ? s : "";
}

// Reads the driver's string afresh at each call. Without a context that string is empty, and any
// non-empty name counts as missing.
bool hasext(const char *name)
{
    return strstr(glstring(GL_EXTENSIONS), name) != nullptr;
}

// A null name pushes false and never reaches strstr.
void glext(const char *name)
{
    lua::engine.push(name && hasext(name));
}

// Applied by a GLCAPS_ group to each of its rows: FETCH(GLCAPS_BUFFERS) becomes eight assignments.
// The cast turns the untyped address into the row's function type.
#define GLCAPS_FETCH(type, var, name) var = (type)getprocaddress(name);
// One statement, so that it can stand alone after an if.
#define FETCH(group) do { group(GLCAPS_FETCH) } while(0)

static void warn(const char *text)
{
    conoutf(CON_WARN, "%s", text);
}

// One row of the detection: when the driver has the extension, its flag is
// set and, with dbgexts on, the extension named as in use; true then.
static bool userow(bool present, bool &flag, const char *announced)
{
    // An absent extension leaves the flag as it was instead of clearing it.
    if(!present) return false;
    flag = true;
    if(dbgexts) conoutf(CON_INIT, "Using %s extension.", announced);
    return true;
}

// For a row that hangs on a single extension, announced under its own name. Rows with alternatives
// or extra conditions pass their finished test to the other overload.
static bool userow(const char *ext, bool &flag) { return userow(hasext(ext), flag, ext); }

// A detection-time setting of another subsystem's variable, written like the
// owner's own default (no callback, read-only ones included).
static void tunevar(const char *name, int value)
{
    // The value is stored without a range check, so callers must pass one that suits the variable.
    // A name that is unknown or not an integer variable is skipped silently.
    var::cvar *v = var::get(name);
    if(v && v->type == VAR_I) v->curv.i = value;
}

static bool vendoris(const char *vendor, const char *name) { return strstr(vendor, name) != nullptr; }

static int glinteger(GLenum which)
{
    // glGetIntegerv leaves its target untouched on an error, so an unknown query yields 0 rather
    // than garbage.
    GLint val = 0;
    glGetIntegerv(which, &val);
    return val;
}

// ---------------------------------------------------------------------------
// Extension rows, in the order their flags are read

static void checktexenv()
{
    // Either name is enough, and the row is announced under the ARB name even when only the EXT
    // one exists. Returning early keeps the four finer flags below false as well.
    if(!userow(hasext("GL_EXT_texture_env_combine") || hasext("GL_ARB_texture_env_combine"), hasTE, "GL_ARB_texture_env_combine"))
    {
        warn("WARNING: No texture_env_combine extension! (your video card is WAY too old)");
        return;
    }
    hasTEX = hasext("GL_ARB_texture_env_crossbar");
    hasTE3 = hasext("GL_ATI_texture_env_combine3");
    hasTE4 = hasext("GL_NV_texture_env_combine4");
    hasD3 = hasext("GL_EXT_texture_env_dot3") || hasext("GL_ARB_texture_env_dot3");
}

static void checkmultitexture()
{
    if(userow("GL_ARB_multitexture", hasMT)) FETCH(GLCAPS_MULTITEXTURE);
    else warn("WARNING: No multitexture extension!");
}

static void checkbuffers()
{
    if(!userow("GL_ARB_vertex_buffer_object", hasVBO))
        warn("WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)");
    userow("GL_ARB_pixel_buffer_object", hasPBO);
    // Vertex and pixel buffers share the same functions, so either extension is reason enough to
    // fetch them, and both rows must have run first.
    if(hasVBO || hasPBO) FETCH(GLCAPS_BUFFERS);
}

static void checkdrawing()
{
    if(userow("GL_EXT_draw_range_elements", hasDRE)) FETCH(GLCAPS_DRAWRANGE);
    if(userow("GL_EXT_multi_draw_arrays", hasMDA)) FETCH(GLCAPS_MULTIDRAW);
}

static void checkfloattextures()
{
    if(userow(hasext("GL_ARB_texture_float") || hasext("GL_ATI_texture_float"), hasTF, "GL_ARB_texture_float"))
    {
        // Provisional: checkdepthtextures runs later and sets shadowmap back to 0 when the driver
        // has no depth texture or shadow extension.
        tunevar("shadowmap", 1);
        tunevar("smoothshadowmappeel", 1);
    }
    userow("GL_NV_float_buffer", hasNVFB);
}

static void checkframebuffers()
{
    if(!userow("GL_EXT_framebuffer_object", hasFBO))
    {
        warn("WARNING: No framebuffer object support. (reflective water may be slow)");
        return;
    }
    FETCH(GLCAPS_FRAMEBUFFER);
    if(userow("GL_EXT_framebuffer_blit", hasFBB)) FETCH(GLCAPS_FRAMEBUFFERBLIT);
}

// A driver may list occlusion queries and still report a counter of 0 bits, which can count
// nothing. This runs before hasOQ is decided, so it fetches its own entry point and tests the
// pointer itself.
static bool querycounterbits()
{
    FETCH(GLCAPS_QUERYCOUNTER);
    if(!glGetQueryiv_) return false;
    GLint bits = 0;
    glGetQueryiv_(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB, &bits);
    return bits > 0;
}

static void checkqueries()
{
    // The && matters: the counter is asked for only when the extension is listed. Only then are
    // the remaining query functions fetched.
    if(userow(hasext("GL_ARB_occlusion_query") && querycounterbits(), hasOQ, "GL_ARB_occlusion_query"))
    {
        FETCH(GLCAPS_QUERIES);
        return;
    }
    tunevar("vacubesize", 64);
    tunevar("waterreflect", 0);
    warn("WARNING: No occlusion query support! (large maps may be SLOW)");
}

// Software renderers and integrated chips get the cheap settings.
static void applylowendrules(bool intel)
{
    // These rules run before the shader rows, so checkprogramextras and checkeffects already see
    // avoidshaders and leave their richer settings alone.
    avoidshaders = 1;
    if(intel) intel_quadric_bug = 1;
    maxtexsize = 256;
    tunevar("reservevpparams", 20);
    tunevar("batchlightmaps", 0);
    tunevar("ffdynlights", 0);
    // Relies on checkqueries having run; without queries that step has already turned waterreflect
    // off, and here refraction follows on the weak chips.
    if(!hasOQ) tunevar("waterrefract", 0);
}

// The first run of decimal digits in the renderer's name; a run too long to
// read stands for the largest number.
static long firstnumber(const char *s)
{
    while(*s && (*s < '0' || *s > '9')) s++;
    // strtol stops at the first non-digit, so "GeForce 6200/PCI" gives 6200. A name without digits
    // gives -1, which lies outside any model range.
    return *s ? strtol(s, nullptr, 10) : -1;
}

static void applynvidiarules(const char *renderer)
{
    tunevar("reservevpparams", 10);
    tunevar("rtsharefb", 0);
    if(!hasext("GL_EXT_gpu_shader4")) tunevar("filltjoints", 0);
    if(!hasTF)
    {
        // The scissor workaround is wanted only with framebuffer objects but no float textures.
        // The return then skips the model test, leaving fpdepthfx at its default.
        if(hasFBO) nvidia_scissor_bug = 1;
        return;
    }
    long model = firstnumber(renderer);
    // The range ends at 6599: a GeForce 6200 is kept from fpdepthfx, while a 6600, or a renderer
    // without a number (-1), gets it.
    bool geforce6 = strstr(renderer, "GeForce") && model >= 6000 && model <= 6599;
    if(!geforce6) tunevar("fpdepthfx", 1);
}

static void applyvendorrules(const char *vendor, const char *renderer)
{
    // The match is case-sensitive, so the "ati" in "NVIDIA Corporation" does not count as ATI. The
    // first branch that fits wins.
    if(vendoris(vendor, "ATI"))
    {
        tunevar("reservedynlighttc", 2);
        tunevar("reserveshadowmaptc", 3);
        minimizetcusage = 1;
        emulatefog = 1;
        if(hasTF) tunevar("depthfxprecision", 1);
    }
    else if(vendoris(vendor, "NVIDIA")) applynvidiarules(renderer);
    else if(vendoris(vendor, "Intel")) applylowendrules(true);
    else
    {
        static const char *const lowend[] = { "Tungsten", "Mesa", "DRI", "Microsoft", "S3 Graphics" };
        // Stops at the first hit, so the rules run once even if the vendor string holds several of
        // these names.
        for(const char *name : lowend) if(vendoris(vendor, name)) { applylowendrules(false); break; }
    }
}

static void checkprograms(const char *vendor)
{
    // Both kinds are required together, so hasVP and hasFP always agree.
    if(!hasext("GL_ARB_vertex_program") || !hasext("GL_ARB_fragment_program")) return;
    FETCH(GLCAPS_PROGRAMS);
    FETCH(GLCAPS_VERTEXATTRIBS);
    hasVP = hasFP = true;
    if(vendoris(vendor, "ATI")) ati_line_bug = ati_dph_bug = 1;
    else if(vendoris(vendor, "Tungsten")) mesa_program_bug = 1;
}

static void checkglsl()
{
    static const char *const required[] =
    {
        "GL_ARB_shading_language_100", "GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader"
    };
    // All four are needed; one missing leaves hasGLSL false and fetches nothing.
    for(const char *name : required) if(!hasext(name)) return;
    FETCH(GLCAPS_GLSL);
    if(!hasVP) FETCH(GLCAPS_VERTEXATTRIBS);
    // The extension names alone are not enough: checkglslsupport decides, and it is asked after
    // the GLSL entry points are in place.
    if(checkglslsupport()) hasGLSL = true, hasglsl = 1;
}

// Either the pair of assembly programs or GLSL will do. The answer is final only after
// checkprograms and checkglsl.
static bool shadersavailable() { return (hasVP && hasFP) || hasGLSL; }

static void checkprogramextras(const char *vendor)
{
    if(shadersavailable() && !avoidshaders) tunevar("matskel", 0);
    if(hasext("GL_NV_vertex_program2_option")) hasVP2 = true, usevp2 = 1;
    if(hasext("GL_NV_vertex_program3")) hasVP3 = true, usevp3 = 1;
    if(userow("GL_EXT_gpu_program_parameters", hasPP)) FETCH(GLCAPS_PROGRAMPARAMS);
    // Bindable uniforms are looked at only when uniform buffers are absent, so hasUBO and hasBUE
    // are not both set.
    if(userow("GL_ARB_uniform_buffer_object", hasUBO))
    {
        FETCH(GLCAPS_UNIFORMBUFFERS);
        useubo = 1;
    }
    else if(userow("GL_EXT_bindable_uniform", hasBUE))
    {
        FETCH(GLCAPS_BINDABLEUNIFORMS);
        usebue = 1;
    }
    if((hasUBO || hasBUE) && vendoris(vendor, "ATI")) ati_ubo_bug = 1;
}

static void checkrectangles()
{
    // The warning is kept for machines that could otherwise run shaders; the rest hear of the
    // fixed-function fallback from chooserenderpath.
    if(userow(hasext("GL_EXT_texture_rectangle") || hasext("GL_ARB_texture_rectangle"), hasTR, "GL_ARB_texture_rectangle"))
        usetexrect = 1;
    else if(hasMT && shadersavailable()) warn("WARNING: No texture rectangle support. (no full screen shaders)");
    userow(hasext("GL_EXT_packed_depth_stencil") || hasext("GL_NV_packed_depth_stencil"), hasDS, "GL_EXT_packed_depth_stencil");
}

static void checkblending(const char *vendor)
{
    if(userow("GL_EXT_blend_minmax", hasBE))
    {
        FETCH(GLCAPS_BLENDEQUATION);
        if(vendoris(vendor, "ATI")) ati_minmax_bug = 1;
    }
    if(userow("GL_EXT_blend_color", hasBC)) FETCH(GLCAPS_BLENDCOLOR);
    if(userow("GL_EXT_fog_coord", hasFC)) FETCH(GLCAPS_FOGCOORD);
}

static void checktextures(const char *vendor)
{
    if(userow("GL_ARB_texture_cube_map", hasCM))
    {
        // The limit is asked for only inside this row, because the query is an error on a driver
        // without the extension.
        hwcubetexsize = glinteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB);
        if(vendoris(vendor, "ATI")) ati_cubemap_bug = 1;
    }
    else warn("WARNING: No cube map texture support. (no reflective glass)");
    if(!userow("GL_ARB_texture_non_power_of_two", hasNP2) && usenp2) warn("WARNING: Non-power-of-two textures not supported!");
    // Both are needed: the ARB extension brings the upload functions, the S3TC one the formats
    // they are given.
    if(userow(hasext("GL_ARB_texture_compression") && hasext("GL_EXT_texture_compression_s3tc"), hasTC, "GL_EXT_texture_compression_s3tc"))
        FETCH(GLCAPS_COMPRESSION);
    if(userow("GL_EXT_texture_filter_anisotropic", hasAF)) hwmaxaniso = glinteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    userow("GL_SGIS_generate_mipmap", hasGM);
}

// The ARB extensions include what the older SGIX ones offer, so they set the
// SGIX flags too: shadow maps are turned off only when neither kind exists.
static void checkdepthtextures(const char *vendor, const char *renderer)
{
    if(userow("GL_ARB_depth_texture", hasDT)) hasSGIDT = true;
    else userow("GL_SGIX_depth_texture", hasSGIDT);
    if(userow("GL_ARB_shadow", hasSH))
    {
        hasSGISH = true;
        hasNVPCF = vendoris(vendor, "NVIDIA") || strstr(renderer, "Radeon HD");
    }
    else userow("GL_SGIX_shadow", hasSGISH);
    userow("GL_EXT_rescale_normal", hasRN);
    // Must come after checkfloattextures, which sets shadowmap to 1 for float textures; the other
    // way round it would end up on without depth textures.
    if(!hasSGIDT && !hasSGISH) tunevar("shadowmap", 0);
}

static void checkeffects()
{
    // Each return ends a ladder of richer effects. With hasOQ but not hasTR, for example, grass,
    // waterfall refraction, glare and five dynamic lights are set, while the depth-effect settings
    // keep their defaults.
    if(!hasext("GL_EXT_gpu_shader4") || avoidshaders) return;
    tunevar("grass", 1);
    if(!hasOQ) return;
    tunevar("waterfallrefract", 1);
    tunevar("glare", 1);
    tunevar("maxdynlights", 5);
    if(!hasTR) return;
    tunevar("depthfxsize", 10);
    tunevar("depthfxrect", 1);
    tunevar("depthfxfilter", 0);
    tunevar("blurdepthfx", 0);
}

// Needs a current GL context and must finish before gl_init, whose choice of path reads hasMT, the
// shader flags and avoidshaders.
void gl_checkextensions()
{
    const char *vendor = glstring(GL_VENDOR), *renderer = glstring(GL_RENDERER), *version = glstring(GL_VERSION);
    printf("Renderer: %s (%s)\r\n", renderer, vendor);
    printf("Driver: %s\r\n", version);

    checktexenv();
    checkmultitexture();
    checkbuffers();
    checkdrawing();
    checkfloattextures();
    checkframebuffers();
    checkqueries();
    // Placed between the rows it reads (hasTF, hasFBO, hasOQ) and the rows that read its
    // avoidshaders; moving it either way changes the outcome.
    applyvendorrules(vendor, renderer);
    checkprograms(vendor);
    checkglsl();
    checkprogramextras(vendor);
    checkrectangles();
    checkblending(vendor);
    checktextures(vendor);
    checkdepthtextures(vendor, renderer);
    checkeffects();

    hwtexsize = glinteger(GL_MAX_TEXTURE_SIZE);
}

// ---------------------------------------------------------------------------
// Initial state and render path

static void initglstate(int w, int h)
{
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);

    glDisable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    static const GLfloat fogcolor[4] = { 0, 0, 0, 0 };
    glFogfv(GL_FOG_COLOR, fogcolor);

    glEnable(GL_LINE_SMOOTH);
    // Clockwise faces are the front ones, so culling GL_BACK drops the counter-clockwise ones.
    // Culling itself starts off, and passes that want it enable it.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
}

static const char *const NOSHADERS = "WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)";

// shaders: -1 automatic, 0 off, 1 on. Whenever the driver's rules rather
// than the user turn the shaders down, the user is told which driver and how
// to have them: otherwise a machine that offers shaders gets the plainer
// picture with no word why.
static int chooserenderpath(int shaders)
{
    // Example: shaders -1 with avoidshaders 1 on a capable driver gives wanted false, so the fixed
    // path is taken with the second warning. With shaders 0 the same driver gets the fixed path
    // without a word.
    bool available = hasMT && shadersavailable();
    bool wanted = shaders == 1 || (shaders == -1 && !avoidshaders);
    if(wanted && available) return R_GLSLANG;
    if(!available) conoutf(CON_WARN, "%s", NOSHADERS);
    else if(shaders == -1)
        conoutf(CON_WARN, "WARNING: Disabling shaders for extra performance on %s (%s), a software renderer or integrated "
                          "chip. (start with -f1 to enable shaders if desired)",
                glstring(GL_RENDERER), glstring(GL_VENDOR));
    return R_FIXEDFUNCTION;
}

// Expects gl_checkextensions to have run. renderpath is settled before the texture units and
// texture compression are set up.
void gl_init(int w, int h, int bpp, int depth, int fsaa)
{
    initglstate(w, h);
    renderpath = chooserenderpath(useshaders);
    logoutf("Rendering using the OpenGL %s path.", renderpath == R_GLSLANG ? "GLSL shader" : "fixed-function");
    fflush(stdout);
    inittmus();
    setuptexcompress();
}
