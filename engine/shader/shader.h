// The shader system: named GLSL programs defined by scripts, their variant
// rows, the source generation from pragmas, compile and link, the shader
// parameters, post-processing passes and the fixed-function texture units.
#ifndef KORVEX_SHADER_H
#define KORVEX_SHADER_H

#include "cube.h"
#include "glcaps.h"
#include "vslot.h"

enum
{
    SHADER_DEFAULT = 0, SHADER_NORMALSLMS = 1 << 0, SHADER_ENVMAP = 1 << 1, SHADER_GLSLANG = 1 << 2,
    SHADER_OPTION = 1 << 3, SHADER_INVALID = 1 << 8, SHADER_DEFERRED = 1 << 9
};

enum
{
    MAXSHADERDETAIL = 3, MAXVARIANTROWS = 5, MAXDYNLIGHTS = 5, MAXSHADERPARAMINDEX = 7,
    RESERVEDSHADERPARAMS = 16, NUMGLOBALPARAMS = 24,
    // Default parameters are tracked in one 32-bit mask; extra uniform slots
    // are stored in bytes, with 254 and 255 as markers.
    MAXDEFAULTPARAMS = 32, MAXEXTPARAMS = 254
};

// The value bits of an invalid parameter: never equal to anything sent.
enum { INVALIDPARAMBITS = -1 };

struct LocalShaderParamState : ShaderParam
{
    float curval[4];
    GLenum format;

    LocalShaderParamState() : format(GL_FLOAT_VEC4_ARB)
    {
        name = nullptr;
        type = SHPARAM_LOOKUP;
        index = -1;
        loc = -1;
        memset(val, 0, sizeof(val));
        invalidate();
    }
    LocalShaderParamState(const ShaderParam &p) : ShaderParam(p), format(GL_FLOAT_VEC4_ARB) { invalidate(); }
    void invalidate() { memset(curval, -1, sizeof(curval)); }
};

struct ShaderParamState
{
    const char *name;
    float val[4];
    bool local;
    int dirty;               // 0 clean, 1 invalid, 2 changed

    enum { CLEAN = 0, INVALID, DIRTY };
};

struct GlobalShaderParamState : ShaderParamState
{
    uint version;
};

struct AttribLoc
{
    const char *name;
    int loc;
};

struct UniformLoc
{
    const char *name, *blockname;
    int loc, version, binding, stride, offset, size;
    void *data;

    UniformLoc(const char *name = nullptr, const char *blockname = nullptr, int binding = -1, int stride = -1)
        : name(name), blockname(blockname), loc(-1), version(-1), binding(binding), stride(stride), offset(-1),
          size(-1), data(nullptr)
    {}
};

struct Shader
{
    static Shader *lastshader;

    char *name, *vsstr, *psstr, *defer;
    // The rights the deferred definition was handed over under.
    int deferrights;
    int type;
    GLuint vs, ps;
    GLhandleARB program, vsobj, psobj;
    vector<LocalShaderParamState> defaultparams;
    Shader *detailshader, *variantshader, *altshader, *fastshader[MAXSHADERDETAIL];
    vector<Shader *> variants[MAXVARIANTROWS];
    bool standard, forced, used, native;
    Shader *reusevs, *reuseps;
    int numextparams;
    LocalShaderParamState *extparams;
    uchar *extvertparams, *extpixparams;
    vector<UniformLoc> uniformlocs;
    vector<AttribLoc> attriblocs;

    Shader();
    ~Shader();

    void fixdetailshader(bool force = true, bool recurse = true);
    void allocenvparams(Slot *slot = nullptr);
    void flushenvparams(Slot *slot = nullptr);
    void setslotparams(Slot &slot, VSlot &vslot);
    void bindprograms();

    bool hasoption(int row)
    {
        if(!detailshader || detailshader->variants[row].empty()) return false;
        return (detailshader->variants[row][0]->type & SHADER_OPTION) != 0;
    }

    void setvariant_(int col, int row, Shader *fallbackshader);
    void setvariant(int col, int row, Shader *fallbackshader);
    void setvariant(int col, int row);
    void setvariant(int col, int row, Slot &slot, VSlot &vslot, Shader *fallbackshader);
    void setvariant(int col, int row, Slot &slot, VSlot &vslot);
    void set_();
    void set();
    void set(Slot &slot, VSlot &vslot);

    bool compile();
    void cleanup(bool invalid = false);

    static int uniformlocversion();

private:
    Shader *pickvariant(int col, int row, Shader *fallbackshader);
    Shader(const Shader &);
    Shader &operator=(const Shader &);
};

// ---------------------------------------------------------------------------
// The registry and the definition commands

extern hashtable<const char *, Shader> shaders;
extern Shader *defaultshader, *stdworldshader, *rectshader, *cubemapshader, *notextureshader, *nocolorshader,
              *foggedshader, *foggednotextureshader, *lineshader, *foggedlineshader;
extern bool standardshader, forceshaders;
extern Shader *curshader;

extern int &reservevpparams, &maxvpenvparams, &maxvplocalparams, &maxfpenvparams, &maxfplocalparams,
           &maxtexcoords, &maxvsuniforms, &maxfsuniforms, &maxvaryings, &dbgshader, &dbgubo, &reserveshadowmaptc, &reservedynlighttc, &minimizedynlighttcusage, &defershaders,
           &nativeshaders, &shaderdetail, &maxtmus, &nolights, &nowater, &nomasks;

void shader(int type, const char *name, const char *vs, const char *ps);
void variantshader(int type, const char *name, int row, const char *vs, const char *ps);
void fastshader(const char *nice, const char *fast, int detail);
void altshader(const char *origname, const char *altname);
void defershader(int type, const char *name, const char *contents);
void forceshader(const char *name);
void setshader(const char *name);
bool isshaderdefined(const char *name);
bool isshadernative(const char *name);

// A variant of base (or a base shader when base is null) from final sources.
Shader *newshader(int type, const char *name, const char *vs, const char *ps, Shader *variant = nullptr,
                  int row = 0);
Shader *lookupshaderbyname(const char *name);
Shader *useshaderbyname(const char *name);
void useshader(Shader *s);
void fixshaderdetail();
void setslotshader(Slot &s);
void resetslotshader();
// The number of records in the table that compiled into a program.
int countshaderprograms();

// ---------------------------------------------------------------------------
// Source generation from pragmas. Each generator fills its buffers with a
// terminated source, or leaves them empty when it makes nothing.

// The position of the line that holds the first "main", or null.
const char *findglslmain(const char *s);
void genuniformdefs(vector<char> &vsbuf, vector<char> &psbuf, const char *vs, const char *ps,
                    const vector<ShaderParam> &params);
void genfogshader(vector<char> &vsbuf, vector<char> &psbuf, const char *vs, const char *ps);
// The water-fade sources; false when the pragma is not in both.
bool genwatersource(vector<char> &vsw, vector<char> &psw, const char *vs, const char *ps);
// The shadow-map sources; false without the pixel pragma's target word.
bool genshadowmapsource(vector<char> &vssm, vector<char> &pssm, const char *vs, const char *ps,
                        bool smoothpeel, bool fbo);
// The sources of the variant with k lights; false without the target word.
bool gendynlightsource(vector<char> &vsdl, vector<char> &psdl, const char *vs, const char *ps, int k,
                       int varyinglights);
// The copy of a source with its variant pragmas blanked; false without one.
bool genvariantsource(vector<char> &buf, const char *s);
void readattribpragmas(const char *vs, vector<AttribLoc> &attribs);
void readuniformpragmas(const char *vs, vector<UniformLoc> &uniforms);

bool genwatervariant(Shader &s, const char *sname, const char *vs, const char *ps, int row);
void gendynlightvariant(Shader &s, const char *sname, const char *vs, const char *ps, int row);
void genshadowmapvariant(Shader &s, const char *sname, const char *vs, const char *ps, int row);

// ---------------------------------------------------------------------------
// GLSL program build

bool compileglslshader(GLenum type, GLhandleARB &obj, const char *def, const char *tname, const char *name,
                       bool msg);
void showglslinfo(GLhandleARB obj, const char *tname, const char *name, const char *source);
bool linkglslprogram(Shader &s, bool msg);
// The sampler units of a slot's layers, set while the program is current.
void setslotsamplers(Shader &s, Slot &slot);

// ---------------------------------------------------------------------------
// Parameters

extern GlobalShaderParamState vertexparamstate[NUMGLOBALPARAMS], pixelparamstate[NUMGLOBALPARAMS];
extern uint paramversion;
extern vector<ShaderParam> curparams;

void addshaderparam(const char *name, int type, int index, float x, float y, float z, float w);
void setenvparamf(const char *name, int type, int index, float x = 0, float y = 0, float z = 0, float w = 0);
void setenvparamfv(const char *name, int type, int index, const float *v);
void setlocalparamf(const char *name, int type, int index, float x = 0, float y = 0, float z = 0, float w = 0);
void setlocalparamfv(const char *name, int type, int index, const float *v);
void flushenvparamf(const char *name, int type, int index, float x = 0, float y = 0, float z = 0, float w = 0);
void flushenvparamfv(const char *name, int type, int index, const float *v);
void invalidateenvparams(int type, int start, int count);
void allocglsluniformparam(Shader &s, int type, int index, bool local = false);
const ShaderParam *findshaderparam(Slot &s, const char *name, int type, int index);
const ShaderParam *findshaderparam(VSlot &s, const char *name, int type, int index);
void linkslotshaderparams(vector<ShaderParam> &params, Shader *sh, bool load);
void linkslotshader(Slot &s, bool load = true);
// Marks every global parameter invalid, so each is sent again.
void invalidateallenvparams();

// ---------------------------------------------------------------------------
// Post-processing passes and blur kernels

void addpostfx(const char *name, int bind, int scale, const char *inputs, float x, float y, float z, float w);
bool addpostfx(const char *name, int outputbind, int outputscale, uint inputs, uint freeinputs, const vec4 &params);
void setpostfx(const char *name, float x, float y, float z, float w);
void clearpostfx();
void renderpostfx();
void cleanuppostfx(bool fullclean);
int allocatepostfxtex(int scale);
int numpostfxpasses();
void setupblurkernel(int radius, float sigma, float *weights, float *offsets);
void setblurshader(int pass, int size, int radius, float *weights, float *offsets, GLenum target = GL_TEXTURE_2D);

// ---------------------------------------------------------------------------
// Fixed-function texture units

struct tmufunc
{
    GLenum combine, sources[4], ops[4];
    int scale;
};

struct tmu
{
    GLenum mode;
    GLfloat color[4];
    tmufunc rgb, alpha;
};

enum { MAXTMUS = 8 };
extern tmu tmus[MAXTMUS];

void resettmus();
void setuptmu(int n, const char *rgbfunc = nullptr, const char *alphafunc = nullptr);
void resettmu(int n);
void scaletmu(int n, int rgbscale, int alphascale = 0);
void colortmu(int n, float r = 0, float g = 0, float b = 0, float a = 0);
void parsetmufunc(tmu &t, tmufunc &f, const char *s);
void committmufunc(GLenum mode, bool rgb, tmufunc &dst, tmufunc &src);

#endif
