// Detection of the driver's capabilities right after the GL context exists,
// and the initial GL state with the choice of render path.
//
// The extension tests run in a fixed order because later rows read the flags
// of earlier ones (and the vendor rules sit between them). Tuning variables
// of other subsystems are set by name: a subsystem that is not linked into
// this program simply has none to set.
#include "glcaps.h"
#include "texture.h"
#include "kx_lua.h"
#include "neighbours.h"

#include "SDL.h"

// Probes the OpenGL driver once and turns the answers into global flags, entry points and tuning
// values, then uses them to choose between the GLSL and the fixed-function path.
// gl_checkextensions runs the check functions one after another; each tests extension names,
// fetches the matching function pointers and raises flags that later checks and the vendor rules
// read. gl_init comes second, because its path choice depends on those flags and on avoidshaders.
// The flags start false and are only ever raised here, so a repeated detection would not clear
// one.
bool hasTE = false, hasTEX = false, hasTE3 = false, hasTE4 = false, hasD3 = false, hasMT = false,
     hasVBO = false, hasPBO = false, hasDRE = false, hasMDA = false, hasTF = false, hasNVFB = false,
     hasFBO = false, hasFBB = false, hasOQ = false, hasVP = false, hasFP = false, hasGLSL = false,
     hasVP2 = false, hasVP3 = false, hasPP = false, hasUBO = false, hasBUE = false, hasTR = false,
     hasDS = false, hasBE = false, hasBC = false, hasFC = false, hasCM = false, hasNP2 = false,
     hasTC = false, hasAF = false, hasGM = false, hasDT = false, hasSGIDT = false, hasSH = false,
     hasSGISH = false, hasNVPCF = false, hasRN = false;

// The list of entry points is expanded twice with different macros: here to define each pointer as
// null, and through FETCH to load one group. A pointer therefore stays null until the check for
// its extension has fetched its group, so test the flag before calling through it.
#define GLCAPS_DEFINE(type, var, name) type var = nullptr;
GLCAPS_ALLENTRIES(GLCAPS_DEFINE)
#undef GLCAPS_DEFINE

VAR(renderpath, 1, 0, 0);
// Gates only the "Using ..." lines from announce; warnings are printed whatever its value.
VAR(dbgexts, 0, 0, 1);
// The range is empty (minimum 1, maximum 0), so no value set from outside could lie in it; the
// detection code assigns the variable directly. The same holds for the variables below with this
// range.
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
// Workaround switches with the range 0 to 1. The vendor rules and the extension checks turn some
// of them on when the vendor string matches.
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
VAR(sdl_backingstore_bug, -1, 0, 1);
VAR(intel_quadric_bug, 0, 0, 1);
VAR(mesa_program_bug, 0, 0, 1);

// The texture units are set up by the fixed-function unit code; until it is
// linked there is nothing to set up.
__attribute__((weak)) void inittmus() {}

// Needs a current GL context. On some platforms a non-null result does not prove that the driver
// supports the function, which is why the checks look for the extension name first.
void *getprocaddress(const char *name)
{
    return SDL_GL_GetProcAddress(name);
}

// glGetString returns null when there is no current context or on an error. The empty string in
// its place lets callers search and print the result without a null test, and makes every
// extension test fail.
static const char *glstring(GLenum which)
{
    const char *s = (const char *)glGetString(which);
    return s ? s : "";
}

// A case-sensitive substring search in the driver's extension list, repeated on each call; nothing
// is cached.
bool hasext(const char *name)
{
    return strstr(glstring(GL_EXTENSIONS), name) != nullptr;
}

void glext(const char *name)
{
    // A missing name gives false rather than reaching strstr with null.
    lua::engine.push(name && hasext(name));
}

#define GLCAPS_FETCH(type, var, name) var = (type)getprocaddress(name);
#define FETCH(group) group(GLCAPS_FETCH)

static void announce(const char *text)
{
    if(dbgexts) conoutf(CON_INIT, "%s", text);
}

static void warn(const char *text)
{
    conoutf(CON_WARN, "%s", text);
}

// A detection-time setting of another subsystem's variable, written like the
// owner's own default (no callback, read-only ones included).
static void tunevar(const char *name, int value)
{
    // The lookup finds nothing when the owning subsystem is not linked in, and a variable that is
    // not an integer is left alone, since only the integer member of its value is written.
    var::cvar *v = var::get(name);
    if(v && v->type == VAR_I) v->curv.i = value;
}

// The match is case-sensitive, and that matters: "NVIDIA Corporation" contains "ati" but not
// "ATI", so it does not fall under the ATI rules.
static bool vendoris(const char *vendor, const char *name) { return strstr(vendor, name) != nullptr; }

// ---------------------------------------------------------------------------
// Extension rows, in the order their flags are read

static void checktexenv()
{
    if(hasext("GL_EXT_texture_env_combine") || hasext("GL_ARB_texture_env_combine"))
    {
        hasTE = true;
        // The four flags below are tested only inside this branch, so any of them being true
        // implies hasTE.
        if(hasext("GL_ARB_texture_env_crossbar")) hasTEX = true;
        if(hasext("GL_ATI_texture_env_combine3")) hasTE3 = true;
        if(hasext("GL_NV_texture_env_combine4")) hasTE4 = true;
        if(hasext("GL_EXT_texture_env_dot3") || hasext("GL_ARB_texture_env_dot3")) hasD3 = true;
        announce("Using GL_ARB_texture_env_combine extension.");
    }
    else warn("WARNING: No texture_env_combine extension! (your video card is WAY too old)");
}

static void checkmultitexture()
{
    if(hasext("GL_ARB_multitexture"))
    {
        FETCH(GLCAPS_MULTITEXTURE);
        hasMT = true;
        announce("Using GL_ARB_multitexture extension.");
    }
    else warn("WARNING: No multitexture extension!");
}

static void checkbuffers()
{
    if(hasext("GL_ARB_vertex_buffer_object"))
    {
        hasVBO = true;
        announce("Using GL_ARB_vertex_buffer_object extension.");
    }
    else warn("WARNING: No vertex_buffer_object extension! (geometry heavy maps will be SLOW)");
    if(hasext("GL_ARB_pixel_buffer_object"))
    {
        hasPBO = true;
        announce("Using GL_ARB_pixel_buffer_object extension.");
    }
    // Vertex and pixel buffers share the same functions, so one fetch serves both and either
    // extension is enough to need it.
    if(hasVBO || hasPBO) FETCH(GLCAPS_BUFFERS);
}

static void checkdrawing()
{
    if(hasext("GL_EXT_draw_range_elements"))
    {
        FETCH(GLCAPS_DRAWRANGE);
        hasDRE = true;
        announce("Using GL_EXT_draw_range_elements extension.");
    }
    if(hasext("GL_EXT_multi_draw_arrays"))
    {
        FETCH(GLCAPS_MULTIDRAW);
        hasMDA = true;
        announce("Using GL_EXT_multi_draw_arrays extension.");
    }
}

static void checkfloattextures()
{
    if(hasext("GL_ARB_texture_float") || hasext("GL_ATI_texture_float"))
    {
        hasTF = true;
        // checkdepthtextures runs later and may write shadowmap again, so this is not the final
        // value.
        tunevar("shadowmap", 1);
        tunevar("smoothshadowmappeel", 1);
        announce("Using GL_ARB_texture_float extension.");
    }
    if(hasext("GL_NV_float_buffer"))
    {
        hasNVFB = true;
        announce("Using GL_NV_float_buffer extension.");
    }
}

static void checkframebuffers()
{
    // Blitting is looked for only after framebuffer objects are found, so hasFBB implies hasFBO.
    if(!hasext("GL_EXT_framebuffer_object"))
    {
        warn("WARNING: No framebuffer object support. (reflective water may be slow)");
        return;
    }
    FETCH(GLCAPS_FRAMEBUFFER);
    hasFBO = true;
    announce("Using GL_EXT_framebuffer_object extension.");
    if(hasext("GL_EXT_framebuffer_blit"))
    {
        FETCH(GLCAPS_FRAMEBUFFERBLIT);
        hasFBB = true;
        announce("Using GL_EXT_framebuffer_blit extension.");
    }
}

// A driver may list occlusion queries and still report a counter of 0 bits, meaning that it counts
// nothing. The function that asks is fetched here, ahead of the other query functions, and bits
// starts at 0 so that a failed call also counts as no support.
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
    if(hasext("GL_ARB_occlusion_query") && querycounterbits())
    {
        FETCH(GLCAPS_QUERIES);
        hasOQ = true;
        announce("Using GL_ARB_occlusion_query extension.");
        return;
    }
    // Reached both when the extension is absent and when its counter has no bits.
    tunevar("vacubesize", 64);
    tunevar("waterreflect", 0);
    warn("WARNING: No occlusion query support! (large maps may be SLOW)");
}

// Software renderers and integrated chips get the cheap settings.
static void applylowendrules(bool intel)
{
    // This must be set before checkprogramextras, checkeffects and chooserenderpath run, since all
    // three read it. It only changes the automatic choice: a user who asks for shaders explicitly
    // still gets them if they are available.
    avoidshaders = 1;
    if(intel) intel_quadric_bug = 1;
    maxtexsize = 256;
    tunevar("reservevpparams", 20);
    tunevar("batchlightmaps", 0);
    tunevar("ffdynlights", 0);
    // Reads hasOQ, so checkqueries has to run before the vendor rules.
    if(!hasOQ) tunevar("waterrefract", 0);
}

// The first run of decimal digits in the renderer's name.
static int firstnumber(const char *s)
{
    while(*s && (*s < '0' || *s > '9')) s++;
    // atoi stops at the first character that is not a digit, so "GeForce 6200/PCI" gives 6200. A
    // name without digits gives -1, which lies outside any model range.
    return *s ? atoi(s) : -1;
}

static void applynvidiarules(const char *renderer)
{
    tunevar("reservevpparams", 10);
    tunevar("rtsharefb", 0);
    if(!hasext("GL_EXT_gpu_shader4")) tunevar("filltjoints", 0);
    // Without float textures the scissor workaround is needed only where framebuffer objects
    // exist, and the return leaves fpdepthfx at its default.
    if(!hasTF)
    {
        if(hasFBO) nvidia_scissor_bug = 1;
        return;
    }
    int model = firstnumber(renderer);
    // Only models 6000 to 6599 with "GeForce" in the name are held back. "GeForce 6200" gives 6200
    // and keeps the default of fpdepthfx; "GeForce 6600" gives 6600, is out of range and gets 1,
    // as does a renderer of another name.
    bool geforce6 = strstr(renderer, "GeForce") && model >= 6000 && model <= 6599;
    if(!geforce6) tunevar("fpdepthfx", 1);
}

static void applyvendorrules(const char *vendor, const char *renderer)
{
    if(vendoris(vendor, "ATI"))
    {
        tunevar("reservedynlighttc", 2);
        tunevar("reserveshadowmaptc", 3);
        minimizetcusage = 1;
        emulatefog = 1;
        // Depends on hasTF from checkfloattextures, one reason why the vendor rules come after
        // that check.
        if(hasTF) tunevar("depthfxprecision", 1);
    }
    else if(vendoris(vendor, "NVIDIA")) applynvidiarules(renderer);
    else if(vendoris(vendor, "Intel")) applylowendrules(true);
    else
    {
        // Parts of vendor strings, tried in order; the break stops at the first match so that the
        // rules are applied once. Vendors that match nothing keep the defaults.
        static const char *const lowend[] = { "Tungsten", "Mesa", "DRI", "Microsoft", "S3 Graphics" };
        for(const char *name : lowend) if(vendoris(vendor, name)) { applylowendrules(false); break; }
    }
}

static void checkprograms(const char *vendor)
{
    // Both program types are required together, so hasVP and hasFP always have the same value.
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
    // All four extensions are needed; a single missing one leaves hasGLSL false and fetches
    // nothing.
    for(const char *name : required) if(!hasext(name)) return;
    FETCH(GLCAPS_GLSL);
    // checkprograms has already loaded the vertex attribute functions when hasVP is set.
    if(!hasVP) FETCH(GLCAPS_VERTEXATTRIBS);
    // The listed extensions are not enough: a trial shader must also compile and link. The fetch
    // above has to come first, because the trial calls through those pointers.
    if(checkglslsupport()) hasGLSL = true, hasglsl = 1;
}

// Meaningful only after checkprograms and checkglsl have both run.
static bool shadersavailable() { return (hasVP && hasFP) || hasGLSL; }

static void checkprogramextras(const char *vendor)
{
    if(shadersavailable() && !avoidshaders) tunevar("matskel", 0);
    if(hasext("GL_NV_vertex_program2_option")) hasVP2 = true, usevp2 = 1;
    if(hasext("GL_NV_vertex_program3")) hasVP3 = true, usevp3 = 1;
    if(hasext("GL_EXT_gpu_program_parameters"))
    {
        FETCH(GLCAPS_PROGRAMPARAMS);
        hasPP = true;
        announce("Using GL_EXT_gpu_program_parameters extension.");
    }
    // Uniform buffers are preferred, and bindable uniforms are looked for only in their absence,
    // so hasUBO and hasBUE are never both set. The ATI workaround flag covers either one.
    if(hasext("GL_ARB_uniform_buffer_object"))
    {
        FETCH(GLCAPS_UNIFORMBUFFERS);
        hasUBO = true;
        useubo = 1;
        if(vendoris(vendor, "ATI")) ati_ubo_bug = 1;
        announce("Using GL_ARB_uniform_buffer_object extension.");
    }
    else if(hasext("GL_EXT_bindable_uniform"))
    {
        FETCH(GLCAPS_BINDABLEUNIFORMS);
        hasBUE = true;
        usebue = 1;
        if(vendoris(vendor, "ATI")) ati_ubo_bug = 1;
        announce("Using GL_EXT_bindable_uniform extension.");
    }
}

static void checkrectangles()
{
    if(hasext("GL_EXT_texture_rectangle") || hasext("GL_ARB_texture_rectangle"))
    {
        hasTR = true;
        usetexrect = 1;
        announce("Using GL_ARB_texture_rectangle extension.");
    }
    else if(hasMT && shadersavailable()) warn("WARNING: No texture rectangle support. (no full screen shaders)");
    if(hasext("GL_EXT_packed_depth_stencil") || hasext("GL_NV_packed_depth_stencil"))
    {
        hasDS = true;
        announce("Using GL_EXT_packed_depth_stencil extension.");
    }
}

static void checkblending(const char *vendor)
{
    if(hasext("GL_EXT_blend_minmax"))
    {
        FETCH(GLCAPS_BLENDEQUATION);
        hasBE = true;
        if(vendoris(vendor, "ATI")) ati_minmax_bug = 1;
        announce("Using GL_EXT_blend_minmax extension.");
    }
    if(hasext("GL_EXT_blend_color"))
    {
        FETCH(GLCAPS_BLENDCOLOR);
        hasBC = true;
        announce("Using GL_EXT_blend_color extension.");
    }
    if(hasext("GL_EXT_fog_coord"))
    {
        FETCH(GLCAPS_FOGCOORD);
        hasFC = true;
        announce("Using GL_EXT_fog_coord extension.");
    }
}

static void checktextures(const char *vendor)
{
    if(hasext("GL_ARB_texture_cube_map"))
    {
        GLint val = 0;
        // val starts at 0 because glGetIntegerv leaves it untouched on an error; the limit then
        // reads as 0 rather than as garbage.
        glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, &val);
        hwcubetexsize = val;
        hasCM = true;
        if(vendoris(vendor, "ATI")) ati_cubemap_bug = 1;
        announce("Using GL_ARB_texture_cube_map extension.");
    }
    else warn("WARNING: No cube map texture support. (no reflective glass)");
    if(hasext("GL_ARB_texture_non_power_of_two"))
    {
        hasNP2 = true;
        announce("Using GL_ARB_texture_non_power_of_two extension.");
    }
    else if(usenp2) warn("WARNING: Non-power-of-two textures not supported!");
    // Both are needed: the ARB extension supplies the functions for compressed uploads, the S3TC
    // one the formats.
    if(hasext("GL_ARB_texture_compression") && hasext("GL_EXT_texture_compression_s3tc"))
    {
        FETCH(GLCAPS_COMPRESSION);
        hasTC = true;
        announce("Using GL_EXT_texture_compression_s3tc extension.");
    }
    if(hasext("GL_EXT_texture_filter_anisotropic"))
    {
        GLint val = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &val);
        hwmaxaniso = val;
        hasAF = true;
        announce("Using GL_EXT_texture_filter_anisotropic extension.");
    }
    if(hasext("GL_SGIS_generate_mipmap"))
    {
        hasGM = true;
        announce("Using GL_SGIS_generate_mipmap extension.");
    }
}

static void checkdepthtextures(const char *vendor, const char *renderer)
{
    if(hasext("GL_ARB_depth_texture"))
    {
        hasDT = true;
        announce("Using GL_ARB_depth_texture extension.");
    }
    else if(hasext("GL_SGIX_depth_texture"))
    {
        hasSGIDT = true;
        announce("Using GL_SGIX_depth_texture extension.");
    }
    if(hasext("GL_ARB_shadow"))
    {
        hasSH = true;
        // No extension string is tested for this flag; it is inferred from the vendor or the
        // renderer name, and only when GL_ARB_shadow is present.
        if(vendoris(vendor, "NVIDIA") || strstr(renderer, "Radeon HD")) hasNVPCF = true;
        announce("Using GL_ARB_shadow extension.");
    }
    else if(hasext("GL_SGIX_shadow"))
    {
        hasSGISH = true;
        announce("Using GL_SGIX_shadow extension.");
    }
    if(hasext("GL_EXT_rescale_normal"))
    {
        hasRN = true;
        announce("Using GL_EXT_rescale_normal extension.");
    }
    if(!hasSGIDT && !hasSGISH) tunevar("shadowmap", 0);
}

// The settings come in tiers, and each return keeps what the earlier tiers set. A card with
// GL_EXT_gpu_shader4 but no occlusion queries gets only grass; one that has queries but no
// rectangle textures also gets the refraction, glare and dynamic light settings, but none for
// depthfx.
static void checkeffects()
{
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

// Needs a current GL context. When adding or moving a check, keep these dependencies: the vendor
// rules read hasTF, hasFBO and hasOQ, checkrectangles reads hasMT and the shader flags, and
// checkeffects reads hasOQ, hasTR and avoidshaders.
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
    applyvendorrules(vendor, renderer);
    checkprograms(vendor);
    checkglsl();
    checkprogramextras(vendor);
    checkrectangles();
    checkblending(vendor);
    checktextures(vendor);
    checkdepthtextures(vendor, renderer);
    checkeffects();

    GLint val = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &val);
    hwtexsize = val;
}

// ---------------------------------------------------------------------------
// Initial state and render path

static void initglstate(int w, int h)
{
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    // Depth is cleared to the farthest value, so with GL_LESS the first fragment nearer than that
    // passes once a pass enables the depth test.
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);

    glDisable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    static const GLfloat fogcolor[4] = { 0, 0, 0, 0 };
    glFogfv(GL_FOG_COLOR, fogcolor);

    glEnable(GL_LINE_SMOOTH);
    // Clockwise faces are the front ones. Culling itself stays off, so this and the culled side
    // take effect only when a pass enables it.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
}

static const char *const NOSHADERS = "WARNING: No shader support! Using fixed-function fallback. (no fancy visuals for you)";

// shaders: -1 automatic, 0 off, 1 on.
static int chooserenderpath(int shaders)
{
    bool available = hasMT && shadersavailable();
    // An explicit 1 overrides avoidshaders, while -1 obeys it. With avoidshaders set by the Intel
    // rules, -1 gives the fixed-function path and 1 gives GLSL, provided that shaders are
    // available.
    bool wanted = shaders == 1 || (shaders == -1 && !avoidshaders);
    if(wanted && available) return R_GLSLANG;
    // Printed for any setting, even 0, when shaders are unavailable. With shaders available, a
    // user who chose 0 gets no message, and the hint below appears only for the automatic choice
    // on cards without float textures.
    if(!available) conoutf(CON_WARN, "%s", NOSHADERS);
    else if(shaders == -1 && !hasTF)
        conoutf(CON_WARN, "WARNING: Disabling shaders for extra performance. (use \"/shaders 1\" to enable shaders if desired)");
    return R_FIXEDFUNCTION;
}

void gl_init(int w, int h, int bpp, int depth, int fsaa)
{
    initglstate(w, h);
    // Relies on gl_checkextensions having filled the flags; before that the choice would always be
    // fixed-function.
    renderpath = chooserenderpath(useshaders);
    printf("Rendering using the OpenGL %s path.", renderpath == R_GLSLANG ? "GLSL shader" : "fixed-function");
    fflush(stdout);
    inittmus();
    setuptexcompress();
}

// The shader system's program builder takes this over once it is linked.
__attribute__((weak)) bool checkglslsupport()
{
    // The smallest useful fragment shader, built to find out whether the driver really compiles
    // and links. The null length passed with it tells GL that the text ends at its null character.
    const char *source = "void main(void) {\n   gl_FragColor = vec4(0.0);\n}\n";
    GLhandleARB obj = glCreateShaderObject_(GL_FRAGMENT_SHADER_ARB);
    if(!obj) return false;
    glShaderSource_(obj, 1, &source, nullptr);
    glCompileShader_(obj);
    GLint success = 0;
    glGetObjectParameteriv_(obj, GL_OBJECT_COMPILE_STATUS_ARB, &success);
    if(success)
    {
        GLhandleARB program = glCreateProgramObject_();
        // Cleared so that the earlier compile result cannot pass for a link result when no program
        // object can be created.
        success = 0;
        if(program)
        {
            glAttachObject_(program, obj);
            glLinkProgram_(program);
            glGetObjectParameteriv_(program, GL_OBJECT_LINK_STATUS_ARB, &success);
            // Deleting the program also detaches the shader, so the deletion below can free it.
            // That one runs after a failed compile too, so neither object outlives the test.
            glDeleteObject_(program);
        }
    }
    glDeleteObject_(obj);
    return success != 0;
}
