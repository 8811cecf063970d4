// The shader registry: the records and their variant rows, the definition
// commands, detail and alternative resolution, deferred definitions, the
// standard set loaded from data/shaders/glsl.lua, and the tear-down and
// rebuild around a GL context reset.
#include "shader.h"
#include "cube.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "renderdata.h"
#include "shadersetup.h"
#include "vaneeds.h"
#include "video.h"
#include "vslot.h"

// The shader bound last. The set functions skip bindprograms when it already matches, so it must
// be cleared whenever the program is unbound behind their back.
Shader *Shader::lastshader = nullptr;

// The key is the same string as the record's name, so the name must not be freed or replaced while
// the record is in the table.
hashtable<const char *, Shader> shaders(1 << 10);
Shader *defaultshader = nullptr, *stdworldshader = nullptr, *rectshader = nullptr, *cubemapshader = nullptr,
       *notextureshader = nullptr, *nocolorshader = nullptr, *foggedshader = nullptr,
       *foggednotextureshader = nullptr, *lineshader = nullptr, *foggedlineshader = nullptr;
// standardshader marks new records as part of the standard set, which cleanup wipes instead of
// keeping for a recompile. forceshaders makes newshader mark its records forced, so
// fixshaderdetail resolves them again.
bool standardshader = false, forceshaders = true;
Shader *curshader = nullptr;

VAR(reservevpparams, 1, 16, 0);
VAR(maxvpenvparams, 1, 0, 0);
VAR(maxvplocalparams, 1, 0, 0);
VAR(maxfpenvparams, 1, 0, 0);
VAR(maxfplocalparams, 1, 0, 0);
VAR(maxtexcoords, 1, 0, 0);
VAR(maxvsuniforms, 1, 0, 0);
VAR(maxfsuniforms, 1, 0, 0);
VAR(maxvaryings, 1, 0, 0);
VAR(dbgshader, 0, 0, 2);
VAR(dbgubo, 0, 0, 1);
static void var_shaders() { initwarning("shaders"); }
int &useshaders = *var::regivar("shaders", -1, -1, 1, nullptr, var_shaders, 0);
VARF(shaderprecision, 0, 0, 2, initwarning("shader quality"));
VAR(reserveshadowmaptc, 1, 0, 0);
VAR(reservedynlighttc, 1, 0, 0);
VAR(minimizedynlighttcusage, 1, 0, 0);
VAR(defershaders, 0, 1, 1);
VARF(nativeshaders, 0, 1, 1, fixshaderdetail());
VARFP(shaderdetail, 0, MAXSHADERDETAIL, MAXSHADERDETAIL, fixshaderdetail());
VAR(maxtmus, 1, 0, 0);
VAR(nolights, 1, 0, 0);
VAR(nowater, 1, 0, 0);
VAR(nomasks, 1, 0, 0);

bool shaderpath() { return renderpath != R_FIXEDFUNCTION; }

Shader::Shader()
    : name(nullptr), vsstr(nullptr), psstr(nullptr), defer(nullptr), deferrights(0), type(SHADER_DEFAULT), vs(0), ps(0),
      program(0), vsobj(0), psobj(0), detailshader(nullptr), variantshader(nullptr), altshader(nullptr), standard(false),
      forced(false), used(false), native(true), reusevs(nullptr), reuseps(nullptr), numextparams(0),
      extparams(nullptr), extvertparams(nullptr), extpixparams(nullptr)
{
    // Until fastshader() sets another, the shader stands in for itself at each detail level.
    loopi(MAXSHADERDETAIL) fastshader[i] = this;
}

Shader::~Shader()
{
    DELETEA(name);
    DELETEA(vsstr);
    DELETEA(psstr);
    DELETEA(defer);
    DELETEA(extparams);
    DELETEA(extvertparams);
    // Cleared and not deleted, here and in cleanup: only extvertparams is freed as an allocation.
    extpixparams = nullptr;
}

// ---------------------------------------------------------------------------
// Binding

static void unbindshader()
{
    if(Shader::lastshader && shaderpath() && hasGLSL) glUseProgramObject_(0);
    Shader::lastshader = nullptr;
}

// Starts at the wanted column, or the row's last if that is lower, and walks down to the first
// valid variant. In a row of three, column 5 starts at 2, then tries 1 and 0. A negative column,
// an empty row or a row of invalid variants gives the fallback.
Shader *Shader::pickvariant(int col, int row, Shader *fallbackshader)
{
    if(col >= 0 && variants[row].length())
        for(col = min(col, variants[row].length() - 1); col >= 0; col--)
            if(!(variants[row][col]->type & SHADER_INVALID)) return variants[row][col];
    return fallbackshader;
}

void Shader::setvariant_(int col, int row, Shader *fallbackshader)
{
    Shader *s = pickvariant(col, row, fallbackshader);
    // With a null fallback and no usable variant, the shader bound before stays in place.
    if(!s) return;
    if(lastshader != s) s->bindprograms();
    // Flushed even when the program did not change, since parameters may have been set since the
    // last draw.
    s->flushenvparams();
}

void Shader::setvariant(int col, int row, Shader *fallbackshader)
{
    if(!detailshader || !shaderpath()) return;
    detailshader->setvariant_(col, row, fallbackshader);
}

// Falls back to the resolved base shader, so something is bound even when the row is empty.
void Shader::setvariant(int col, int row)
{
    if(!detailshader || !shaderpath()) return;
    detailshader->setvariant_(col, row, detailshader);
}

void Shader::setvariant(int col, int row, Slot &slot, VSlot &vslot, Shader *fallbackshader)
{
    if(!detailshader || !shaderpath()) return;
    Shader *s = detailshader->pickvariant(col, row, fallbackshader);
    if(!s) return;
    if(lastshader != s) s->bindprograms();
    // The slot is passed along with the global parameters first, and the slot's own values are
    // applied after them.
    s->flushenvparams(&slot);
    lastshader->setslotparams(slot, vslot);
}

void Shader::setvariant(int col, int row, Slot &slot, VSlot &vslot)
{
    setvariant(col, row, slot, vslot, detailshader);
}

void Shader::set_()
{
    if(lastshader != this) bindprograms();
    flushenvparams();
}

void Shader::set()
{
    if(!detailshader || !shaderpath()) return;
    detailshader->set_();
}

void Shader::set(Slot &slot, VSlot &vslot)
{
    if(!detailshader || !shaderpath()) return;
    Shader *s = detailshader;
    if(lastshader != s) s->bindprograms();
    s->flushenvparams(&slot);
    if(lastshader) lastshader->setslotparams(slot, vslot);
}

// ---------------------------------------------------------------------------
// Detail resolution and deferred definitions

// A chain of alternatives may loop without passing its start again (a
// shader named as its own alternative, say): no chain is longer than the
// table, so the walk stops there.
void Shader::fixdetailshader(bool force, bool recurse)
{
    // Walks from the shader through its alternatives to the first that is not invalid and makes it
    // detailshader, the record that set and setvariant really bind. Null means nothing usable was
    // found, and those functions then do nothing.
    Shader *alt = this;
    detailshader = nullptr;
    int steps = shaders.numelems + 1;
    do
    {
        if(--steps < 0) break;
        Shader *cur = shaderdetail < MAXSHADERDETAIL ? alt->fastshader[shaderdetail] : alt;
        // Running the deferred text may turn the record into a compiled shader or an invalid one,
        // so the type is tested again below.
        if(cur->type & SHADER_DEFERRED && force) useshader(cur);
        if(!(cur->type & SHADER_INVALID))
        {
            // Without force a deferred record ends the walk unresolved, leaving it for
            // useshaderbyname to define on first use.
            if(!(cur->type & SHADER_DEFERRED)) detailshader = cur;
            break;
        }
        alt = alt->altshader;
    } while(alt && alt != this);
    if(!recurse || !detailshader) return;
    // Variants are resolved one level deep only, hence recurse is false.
    loopi(MAXVARIANTROWS) loopvj(detailshader->variants[i]) detailshader->variants[i][j]->fixdetailshader(force, false);
}

// Runs the text kept by defershader, which is expected to define this same shader through
// newshader.
void useshader(Shader *s)
{
    if(!(s->type & SHADER_DEFERRED) || !s->defer) return;
    // The text is detached first: newshader deletes s->defer while the text is still running, and
    // a nested call for this shader returns at once on the null.
    char *text = s->defer;
    s->defer = nullptr;
    bool wasstandard = standardshader, wasforcing = forceshaders, waspersisting = var::persistvars;
    standardshader = s->standard;
    forceshaders = false;
    var::persistvars = false;
    // Parameters left from an unfinished definition must not end up in this one.
    curparams.shrink(0);
    // Wherever the shader is first needed from, its definition runs with
    // the rights of whoever handed it over, a map's included.
    lua::engine.exec_as(text, s->deferrights);
    standardshader = wasstandard;
    forceshaders = wasforcing;
    var::persistvars = waspersisting;
    delete[] text;
    // Still deferred means the text did not define the shader. It becomes invalid, so it is not
    // run again and the walk moves on to an alternative.
    if(s->type & SHADER_DEFERRED)
    {
        DELETEA(s->defer);
        s->type = SHADER_INVALID;
    }
}

void defershader(int type, const char *name, const char *contents)
{
    Shader *exists = shaders.access(name);
    // A valid or already deferred record wins over a later definition; only an invalid one may be
    // replaced.
    if(exists && !(exists->type & SHADER_INVALID)) return;
    if(!defershaders)
    {
        lua::engine.exec_discard(contents);
        return;
    }
    // An existing record keeps its name string, which the table uses as its key.
    char *rname = exists ? exists->name : newstring(name);
    Shader &s = shaders[rname];
    s.name = rname;
    DELETEA(s.defer);
    s.defer = newstring(contents);
    s.deferrights = lua::engine.textrights();
    s.type = SHADER_DEFERRED | type;
    s.standard = standardshader;
}

// Finds only shaders that are already resolved. A deferred one not yet needed gives null, and its
// definition is not run.
Shader *lookupshaderbyname(const char *name)
{
    Shader *s = shaders.access(name);
    return s && s->detailshader ? s : nullptr;
}

// Resolves the shader if needed, running its deferred text, and marks it forced so that later
// detail changes keep it resolved. The result can still have a null detailshader when nothing
// compiled; only an unknown name returns null.
Shader *useshaderbyname(const char *name)
{
    Shader *s = shaders.access(name);
    if(!s) return nullptr;
    if(!s->detailshader) s->fixdetailshader();
    s->forced = true;
    return s;
}

// ---------------------------------------------------------------------------
// Creating shaders

// A stage of a variant given as "row[, column]" or empty takes over the
// compiled stage of the base or of one of its variants.
static bool reusedstage(const char *src, Shader &base, Shader *&reuse)
{
    if(!*src)
    {
        reuse = &base;
        return true;
    }
    int row = 0, col = 0;
    // "1, 2" means row 1 column 2, and "1" alone means row 1 column 0. Text that does not start
    // with a number is real source, and false is returned.
    if(sscanf(src, "%d , %d", &row, &col) < 1) return false;
    if(row >= 0 && row < MAXVARIANTROWS && base.variants[row].inrange(col)) reuse = base.variants[row][col];
    return true;
}

static Shader &shaderentry(const char *name)
{
    Shader *exists = shaders.access(name);
    if(exists) return *exists;
    char *rname = newstring(name);
    Shader &s = shaders[rname];
    s.name = rname;
    return s;
}

static void takeparams(Shader &s, Shader *variant)
{
    // A variant takes its base's defaults, not the parameters collected for the current
    // definition.
    if(variant)
    {
        loopv(variant->defaultparams) s.defaultparams.add(variant->defaultparams[i]);
        return;
    }
    loopv(curparams)
    {
        if(s.defaultparams.length() >= MAXDEFAULTPARAMS)
        {
            conoutf(CON_ERROR, "shader %s: more than %d default parameters", s.name, int(MAXDEFAULTPARAMS));
            break;
        }
        LocalShaderParamState &p = s.defaultparams.add(LocalShaderParamState(curparams[i]));
        // The new program has no known location yet and has been sent no value, so both are reset.
        p.loc = -1;
        p.format = GL_FLOAT_VEC4_ARB;
        p.invalidate();
    }
}

// Fills or refills a record, compiles it, and resolves it. Null means the compile failed; without
// the shader path nothing is compiled and the record is only registered.
Shader *newshader(int type, const char *name, const char *vs, const char *ps, Shader *variant, int row)
{
    // A redefinition may replace the program in use, so nothing stays bound across it.
    unbindshader();
    Shader &s = shaderentry(name);
    DELETEA(s.vsstr);
    DELETEA(s.psstr);
    DELETEA(s.defer);
    s.vsstr = newstring(vs);
    s.psstr = newstring(ps);
    s.type = type;
    s.variantshader = variant;
    s.standard = standardshader;
    if(forceshaders) s.forced = true;
    s.reusevs = s.reuseps = nullptr;
    s.defaultparams.shrink(0);
    if(variant)
    {
        // A reused stage keeps no source of its own, since its compiled object comes from the
        // other record.
        if(reusedstage(vs, *variant, s.reusevs)) DELETEA(s.vsstr);
        if(reusedstage(ps, *variant, s.reuseps)) DELETEA(s.psstr);
    }
    takeparams(s, variant);
    s.attriblocs.shrink(0);
    s.uniformlocs.shrink(0);
    if(type & SHADER_GLSLANG)
    {
        readattribpragmas(vs, s.attriblocs);
        readuniformpragmas(vs, s.uniformlocs);
    }
    if(shaderpath() && !s.compile())
    {
        // A failed base stays in the table as invalid, so its alternatives can take over and it
        // can be defined again. A failed variant is removed altogether.
        s.cleanup(true);
        if(variant) shaders.remove(name);
        return nullptr;
    }
    // Added only after a successful compile, so the variant's column is the row's length at this
    // point.
    if(variant && row >= 0 && row < MAXVARIANTROWS) variant->variants[row].add(&s);
    s.fixdetailshader();
    return &s;
}

// The uniform declarations and fog of a GLSL definition, applied in turn.
static void preparesources(vector<char> &vsbuf, vector<char> &psbuf, const char *&vs, const char *&ps,
                           const vector<ShaderParam> &params)
{
    // These buffers end with the function, while vs and ps must outlive it. When the fog step
    // makes nothing for a stage, its buffer is therefore moved into the caller's.
    vector<char> vsdef, psdef;
    if(params.length())
    {
        // Uniforms come first because the fog step works on the sources they produce.
        genuniformdefs(vsdef, psdef, vs, ps, params);
        if(vsdef.length()) vs = vsdef.getbuf(), ps = psdef.getbuf();
    }
    genfogshader(vsbuf, psbuf, vs, ps);
    if(vsbuf.length()) vs = vsbuf.getbuf();
    else if(vsdef.length()) { vsbuf.move(vsdef); vs = vsbuf.getbuf(); }
    if(psbuf.length()) ps = psbuf.getbuf();
    else if(psdef.length()) { psbuf.move(psdef); ps = psbuf.getbuf(); }
}

static bool missingtexturekind(const char *ps)
{
    return (strstr(ps, "textureCube") && !hasCM) || (strstr(ps, "texture2DRect") && !hasTR);
}

void shader(int type, const char *name, const char *vs, const char *ps)
{
    // A resolved shader is not redefined. A record without a detailshader goes on, as when
    // fixdetailshader runs its own deferred text.
    if(lookupshaderbyname(name)) return;
    // Sources that need cube maps or rectangle textures the card lacks are dropped, leaving the
    // name undefined.
    if(missingtexturekind(ps))
    {
        curparams.shrink(0);
        return;
    }
    if(shaderpath())
    {
        defformatstring(info)("shader %s", name);
        renderprogress(loadprogress, info);
    }
    vector<char> vsbuf, psbuf;
    if(shaderpath() && type & SHADER_GLSLANG) preparesources(vsbuf, psbuf, vs, ps, curparams);
    Shader *s = newshader(type, name, vs, ps);
    if(s && shaderpath())
    {
        // The generators read the prepared sources, which live in vsbuf and psbuf, so both must
        // last to this point. Water variants go to row 2, shadow maps to row 1 and dynamic lights
        // to row 0.
        if(strstr(vs, "#pragma DROVIK2_water")) genwatervariant(*s, s->name, vs, ps, 2);
        if(strstr(vs, "#pragma DROVIK2_shadowmap")) genshadowmapvariant(*s, s->name, vs, ps, 1);
        if(strstr(vs, "#pragma DROVIK2_dynlight")) gendynlightvariant(*s, s->name, vs, ps, 0);
    }
    // Collected parameters belong to one definition and must not leak into the next.
    curparams.shrink(0);
}

// The second variant of a variant pragma: a stage without the pragma
// reuses column 0 of the row.
static void genvariantpragma(int type, Shader &base, Shader &first, int row, const char *vs, const char *ps)
{
    vector<char> vsv, psv;
    bool vsvariant = genvariantsource(vsv, vs), psvariant = genvariantsource(psv, ps);
    if(!vsvariant && !psvariant) return;
    // The bare row number is what reusedstage reads as column 0 of that row.
    defformatstring(reuse)("%d", row);
    defformatstring(name)("<variant:%d,%d>%s", base.variants[row].length(), row, first.name);
    newshader(type, name, vsvariant ? vsv.getbuf() : reuse, psvariant ? psv.getbuf() : reuse, &base, row);
}

void variantshader(int type, const char *name, int row, const char *vs, const char *ps)
{
    // A negative row defines the base shader itself.
    if(row < 0)
    {
        shader(type, name, vs, ps);
        return;
    }
    if(row >= MAXVARIANTROWS)
    {
        conoutf(CON_ERROR, "variant row of shader %s must be 0..%d", name, MAXVARIANTROWS - 1);
        return;
    }
    if(!shaderpath() && standardshader) return;
    Shader *base = lookupshaderbyname(name);
    if(!base) return;
    // The column is the row's current length, which keeps names apart: the third variant in row 1
    // of "x" is "<variant:2,1>x".
    defformatstring(varname)("<variant:%d,%d>%s", base->variants[row].length(), row, name);
    vector<char> vsbuf, psbuf;
    if(shaderpath() && type & SHADER_GLSLANG)
    {
        vector<ShaderParam> params;
        // The uniforms are declared from the base's defaults because takeparams gives the variant
        // those same defaults.
        loopv(base->defaultparams) params.add(base->defaultparams[i]);
        preparesources(vsbuf, psbuf, vs, ps, params);
    }
    Shader *v = newshader(type, varname, vs, ps, base, row);
    if(!v || !shaderpath()) return;
    if(strstr(vs, "#pragma DROVIK2_dynlight")) gendynlightvariant(*base, v->name, vs, ps, row);
    genvariantpragma(type, *base, *v, row, vs, ps);
}

void fastshader(const char *nice, const char *fast, int detail)
{
    Shader *ns = shaders.access(nice), *fs = shaders.access(fast);
    if(!ns || !fs) return;
    // Sets the levels from 0 up to detail: 1 gives 1 + 1 = 2 entries, levels 0 and 1. A negative
    // detail sets none, and values above the table are clamped.
    loopi(clamp(detail, -1, MAXSHADERDETAIL - 1) + 1) ns->fastshader[i] = fs;
    ns->fixdetailshader(false);
}

void altshader(const char *origname, const char *altname)
{
    Shader *orig = shaders.access(origname), *alt = shaders.access(altname);
    if(!orig || !alt) return;
    orig->altshader = alt;
    // Without force, so naming an alternative does not run deferred text.
    orig->fixdetailshader(false);
}

void forceshader(const char *name) { useshaderbyname(name); }

// Starts a fresh parameter list for the slots that follow. An unknown name leaves the current
// shader as it was.
void setshader(const char *name)
{
    curparams.shrink(0);
    Shader *s = shaders.access(name);
    if(!s)
    {
        if(shaderpath()) conoutf(CON_ERROR, "no such shader: %s", name);
        return;
    }
    curshader = s;
}

bool isshaderdefined(const char *name) { return lookupshaderbyname(name) != nullptr; }

bool isshadernative(const char *name)
{
    Shader *s = lookupshaderbyname(name);
    return s && s->native;
}

void setslotshader(Slot &s)
{
    s.shader = curshader;
    if(!s.shader)
    {
        // With no shader chosen the slot gets the standard world shader, and the collected
        // parameters are not added.
        s.shader = stdworldshader;
        return;
    }
    loopv(curparams) s.params.add(curparams[i]);
}

void resetslotshader()
{
    curshader = nullptr;
    curparams.shrink(0);
}

int countshaderprograms()
{
    int n = 0;
    enumerate(shaders, Shader, s, if(s.program) n++);
    return n;
}

// ---------------------------------------------------------------------------
// Start-up, tear-down and rebuild

static void readlimits()
{
    GLint n = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB, &n);
    // The driver counts single components while these limits count four-component vectors: 1024
    // components become 256.
    maxvsuniforms = n / 4;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB, &n);
    maxfsuniforms = n / 4;
    glGetIntegerv(GL_MAX_VARYING_FLOATS_ARB, &n);
    maxvaryings = n;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &n);
    maxtexcoords = n;
}

void loadshaders()
{
    if(shaderpath()) readlimits();
    // Raised only while the set's script runs, so every record it makes is marked standard.
    standardshader = true;
    lua::engine.execf_discard("data/shaders/glsl.lua");
    standardshader = false;
    defaultshader = lookupshaderbyname("default");
    stdworldshader = lookupshaderbyname("stdworld");
    // Only these two are required; the other lookups may leave null.
    if(!defaultshader || !stdworldshader) fatal("cannot find shader definitions");
    dummyslot.shader = stdworldshader;
    rectshader = lookupshaderbyname("rect");
    cubemapshader = lookupshaderbyname("cubemap");
    notextureshader = lookupshaderbyname("notexture");
    nocolorshader = lookupshaderbyname("nocolor");
    foggedshader = lookupshaderbyname("fogged");
    foggednotextureshader = lookupshaderbyname("foggednotexture");
    lineshader = lookupshaderbyname("notexture");
    foggedlineshader = lookupshaderbyname("foggednotexture");
    if(shaderpath()) defaultshader->set();
}

// Frees the GL side of a record. A valid non-standard shader keeps its sources, variants and
// defaults so that recompile can build it again, while a standard or failed one is emptied and
// marked invalid until it is defined anew.
void Shader::cleanup(bool invalid)
{
    detailshader = nullptr;
    used = false;
    native = true;
    // A reused stage object belongs to the other record, which deletes it itself.
    if(vsobj && !reusevs) glDeleteObject_(vsobj);
    if(psobj && !reuseps) glDeleteObject_(psobj);
    if(program) glDeleteObject_(program);
    vsobj = psobj = program = 0;
    numextparams = 0;
    DELETEA(extparams);
    DELETEA(extvertparams);
    extpixparams = nullptr;
    loopv(defaultparams) defaultparams[i].invalidate();
    if(!standard && !invalid) return;
    type = SHADER_INVALID;
    loopi(MAXVARIANTROWS) variants[i].setsize(0);
    DELETEA(vsstr);
    DELETEA(psstr);
    DELETEA(defer);
    defaultparams.setsize(0);
    attriblocs.setsize(0);
    uniformlocs.setsize(0);
    altshader = reusevs = reuseps = nullptr;
    loopi(MAXSHADERDETAIL) fastshader[i] = this;
}

void cleanupshaders()
{
    cleanuppostfx(true);
    defaultshader = notextureshader = nocolorshader = foggedshader = foggednotextureshader = nullptr;
    enumerate(shaders, Shader, s, s.cleanup());
    // lastshader is still set here, so the program is really unbound. GL puts off deleting a
    // program that is in use until then.
    unbindshader();
    Shader::lastshader = nullptr;
    // A new program has none of the old values, so each global parameter must be sent again.
    invalidateallenvparams();
    resettmus();
}

// A variant's reused stage must still exist.
static bool reusesinvalid(const Shader &v)
{
    return (v.reusevs && v.reusevs->type & SHADER_INVALID) || (v.reuseps && v.reuseps->type & SHADER_INVALID);
}

static void recompile(Shader &s)
{
    defformatstring(info)("shader %s", s.name);
    renderprogress(0.0f, info);
    // A base that fails here has its rows emptied by cleanup, so the loop below finds no variants.
    if(!s.compile()) s.cleanup(true);
    loopi(MAXVARIANTROWS) loopvj(s.variants[i])
    {
        Shader &v = *s.variants[i][j];
        // The base is built first because its variants may reuse its stages. A failed variant
        // stays in its row, where pickvariant skips it as invalid.
        if(reusesinvalid(v) || !v.compile()) v.cleanup(true);
    }
}

// Runs the standard set's script again, then recompiles the other shaders from their kept sources.
// Variants are left out of the loop since recompile reaches them through their base.
void reloadshaders()
{
    bool waspersisting = var::persistvars;
    var::persistvars = false;
    loadshaders();
    var::persistvars = waspersisting;
    if(!shaderpath()) return;
    linkslotshaders();
    enumerate(shaders, Shader, s,
    {
        if(!s.standard && !(s.type & (SHADER_DEFERRED | SHADER_INVALID)) && !s.variantshader) recompile(s);
    });
    // Picks up forced shaders that are still unresolved, deferred ones included.
    enumerate(shaders, Shader, s, if(s.forced && !s.detailshader) s.fixdetailshader());
}

void fixshaderdetail()
{
    // The clearing needs its own pass: resolving a forced shader also resolves its variants, and
    // clearing in the same loop could undo that.
    enumerate(shaders, Shader, s, if(!s.forced) s.detailshader = nullptr);
    enumerate(shaders, Shader, s, if(s.forced) s.fixdetailshader());
    linkslotshaders();
}
