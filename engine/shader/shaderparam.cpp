// Shader parameters: the pending list that definitions and slots take
// over, the 24 + 24 global parameters with their versions, the mapping of
// globals to each shader's uniforms, and uploads that happen only when a
// value differs from what that uniform last received.
#include "cube.h"
#include "glcaps.h"
#include "shader.h"
#include "texture.h"
#include "vslot.h"


// Indexed by parameter number. A null name means that the parameter has not been set under a name,
// and allocenvparams passes over it.
GlobalShaderParamState vertexparamstate[NUMGLOBALPARAMS], pixelparamstate[NUMGLOBALPARAMS];
uint paramversion = 0;
vector<ShaderParam> curparams;

// A slot byte below these values is an index into the shader's extparams. 255 means not resolved
// yet, so uploadnow looks again, and 254 means that the search has been given up until the slots
// are reset.
enum { SLOT_UNALLOCATED = 255, SLOT_MISSINGLOCAL = 254 };

static void invalidatestate(GlobalShaderParamState &p)
{
    // Fills each byte with 0xFF, which as a float is not a number. The INVALID mark makes the next
    // storeparam store its value whatever the old bytes are.
    memset(p.val, -1, sizeof(p.val));
    p.dirty = ShaderParamState::INVALID;
}

void invalidateenvparams(int type, int start, int count)
{
    GlobalShaderParamState *states = type == SHPARAM_VERTEX ? vertexparamstate : pixelparamstate;
    // The range is clamped at both ends: start -2 with count 5 touches only 0 to 2, and start 20
    // with count 10 stops after 23.
    int end = min(start + count, int(NUMGLOBALPARAMS));
    for(int i = max(start, 0); i < end; i++) invalidatestate(states[i]);
}

void invalidateallenvparams()
{
    invalidateenvparams(SHPARAM_VERTEX, 0, NUMGLOBALPARAMS);
    invalidateenvparams(SHPARAM_PIXEL, 0, NUMGLOBALPARAMS);
}

// Global parameters start without a name and invalid.
static struct paramstateinit
{
    // Runs during static initialisation. The arrays are defined earlier in the same source, so
    // they are already constructed at this point.
    paramstateinit()
    {
        loopi(NUMGLOBALPARAMS)
        {
            vertexparamstate[i] = pixelparamstate[i] = GlobalShaderParamState();
            vertexparamstate[i].name = pixelparamstate[i].name = nullptr;
        }
        invalidateallenvparams();
    }
} paramstateinitialiser;

void addshaderparam(const char *name, int type, int index, float x, float y, float z, float w)
{
    // Only the two numbered kinds have a limited index, and parameters of other types skip the
    // check.
    if((type == SHPARAM_VERTEX || type == SHPARAM_PIXEL) && (index < 0 || index > MAXSHADERPARAMINDEX))
    {
        conoutf(CON_ERROR, "shader param index must be 0..%d\n", int(MAXSHADERPARAMINDEX));
        return;
    }
    // Turned into the shared pointer first, because the loop below and linkslotshaderparams
    // compare names by address.
    if(name) name = getshaderparamname(name);
    loopv(curparams)
    {
        ShaderParam &p = curparams[i];
        // Setting a parameter again overwrites its value in place, so the list holds one entry per
        // type and name, or per type and index.
        if(p.type != type || (name ? p.name != name : p.index != index)) continue;
        p.val[0] = x; p.val[1] = y; p.val[2] = z; p.val[3] = w;
        return;
    }
    // The loc of -1 marks it as not yet matched to a shader's defaults, which is the work of
    // linkslotshaderparams.
    ShaderParam p = { name, type, index, -1, { x, y, z, w } };
    curparams.add(p);
}

// ---------------------------------------------------------------------------
// Global parameters

// When the counter wraps, the states are renumbered 1..48 in the order of
// their versions, so that "set more recently" keeps its meaning.
static void renumberversions()
{
    GlobalShaderParamState *order[2 * NUMGLOBALPARAMS];
    // Gathers pointers to both kinds, since vertex and pixel parameters share one counter. The
    // insertion sort keeps equal versions in their order.
    loopi(NUMGLOBALPARAMS) order[i] = &vertexparamstate[i], order[NUMGLOBALPARAMS + i] = &pixelparamstate[i];
    for(int i = 1; i < 2 * NUMGLOBALPARAMS; i++)
        for(int j = i; j > 0 && order[j - 1]->version > order[j]->version; j--)
        {
            GlobalShaderParamState *t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    loopi(2 * NUMGLOBALPARAMS) order[i]->version = i + 1;
    // The counter resumes at the highest number given out, so the next set gets 49 and is again
    // the newest.
    paramversion = 2 * NUMGLOBALPARAMS;
}

static GlobalShaderParamState *paramstate(const char *name, int type, int index)
{
    if(index < 0 || index >= NUMGLOBALPARAMS) return nullptr;
    GlobalShaderParamState &p = (type == SHPARAM_VERTEX ? vertexparamstate : pixelparamstate)[index];
    // The name is replaced on each set, so the last caller decides which uniform this index feeds.
    p.name = name;
    // The counter is unsigned and wraps to 0, and that is the moment to renumber.
    if(!++paramversion)
    {
        // The state being set sorts last, so it alone takes the newest number.
        p.version = UINT_MAX;
        renumberversions();
    }
    else p.version = paramversion;
    return &p;
}

static void storeparam(GlobalShaderParamState &p, const float *v, bool local)
{
    // Bytes are compared, so setting an unchanged value leaves the dirty state alone. The local
    // flag is updated either way.
    if(p.dirty == ShaderParamState::INVALID || memcmp(p.val, v, sizeof(p.val)))
    {
        memcpy(p.val, v, sizeof(p.val));
        p.dirty = ShaderParamState::DIRTY;
    }
    p.local = local;
}

static void uploadparam(LocalShaderParamState &l, const float *val)
{
    // Uniform values belong to the program and survive a switch to another one, so curval still
    // tells what the driver holds. The upload goes to the program in use, which must be the one
    // that owns l.
    if(!memcmp(l.curval, val, sizeof(l.curval))) return;
    memcpy(l.curval, val, sizeof(l.curval));
    switch(l.format)
    {
        case GL_FLOAT: glUniform1fv_(l.loc, 1, l.curval); break;
        case GL_FLOAT_VEC2_ARB: glUniform2fv_(l.loc, 1, l.curval); break;
        case GL_FLOAT_VEC3_ARB: glUniform3fv_(l.loc, 1, l.curval); break;
        default: glUniform4fv_(l.loc, 1, l.curval); break;
    }
}

// Sends a global parameter to the current program at once.
static void uploadnow(const GlobalShaderParamState &p, int type, int index, bool local)
{
    Shader *s = Shader::lastshader;
    // Nothing is sent while the shader has no slot table. The value stays in the global state, and
    // flushenvparams uploads it when the shader is first used. Indices from RESERVEDSHADERPARAMS
    // up have no slot.
    if(!s || !s->program || index >= RESERVEDSHADERPARAMS || !s->extvertparams) return;
    uchar *slots = type == SHPARAM_VERTEX ? s->extvertparams : s->extpixparams;
    if(slots[index] == SLOT_UNALLOCATED) allocglsluniformparam(*s, type, index, local);
    // Both marker values lie above the entry indices, so this one comparison excludes them as
    // well.
    if(slots[index] < s->numextparams) uploadparam(s->extparams[slots[index]], p.val);
}

static void setparam(const char *name, int type, int index, const float *v, bool local, bool now)
{
    GlobalShaderParamState *p = paramstate(name, type, index);
    if(!p) return;
    // Stored before it is sent, since allocglsluniformparam reads the name from the global state
    // and uploadnow the value.
    storeparam(*p, v, local);
    if(now && index < RESERVEDSHADERPARAMS) uploadnow(*p, type, index, local);
}

// Only records the value, which reaches a program at its next flushenvparams. The two setters
// below also send it to the current shader at once, and they differ in whether the parameter
// counts as local.
void setenvparamfv(const char *name, int type, int index, const float *v) { setparam(name, type, index, v, false, false); }
void setlocalparamfv(const char *name, int type, int index, const float *v) { setparam(name, type, index, v, true, true); }
void flushenvparamfv(const char *name, int type, int index, const float *v) { setparam(name, type, index, v, false, true); }

void setenvparamf(const char *name, int type, int index, float x, float y, float z, float w)
{
    const float v[4] = { x, y, z, w };
    setenvparamfv(name, type, index, v);
}

void setlocalparamf(const char *name, int type, int index, float x, float y, float z, float w)
{
    const float v[4] = { x, y, z, w };
    setlocalparamfv(name, type, index, v);
}

void flushenvparamf(const char *name, int type, int index, float x, float y, float z, float w)
{
    const float v[4] = { x, y, z, w };
    flushenvparamfv(name, type, index, v);
}

// ---------------------------------------------------------------------------
// A shader's uniform slots

static LocalShaderParamState *addextparam(Shader &s)
{
    if(s.numextparams >= MAXEXTPARAMS)
    {
        conoutf(CON_ERROR, "shader %s: more than %d extra parameters", s.name, int(MAXEXTPARAMS));
        return nullptr;
    }
    // The array grows by four whenever the count is a multiple of four, at 0, 4, 8 and so on.
    // Growing moves the entries, so a pointer to one must not be kept across a call. The slot
    // tables hold indices for that reason.
    if(!(s.numextparams % 4))
    {
        LocalShaderParamState *grown = new LocalShaderParamState[s.numextparams + 4];
        loopi(s.numextparams) grown[i] = s.extparams[i];
        delete[] s.extparams;
        s.extparams = grown;
    }
    LocalShaderParamState &e = s.extparams[s.numextparams++];
    e = LocalShaderParamState();
    return &e;
}

// Entries are unique by location, so two parameters that resolve to the same uniform share one
// entry and one remembered value.
static int findextparam(Shader &s, GLint loc)
{
    loopi(s.numextparams) if(s.extparams[i].loc == loc) return i;
    return -1;
}

void allocglsluniformparam(Shader &s, int type, int index, bool local)
{
    GlobalShaderParamState &p = (type == SHPARAM_VERTEX ? vertexparamstate : pixelparamstate)[index];
    uchar &slot = (type == SHPARAM_VERTEX ? s.extvertparams : s.extpixparams)[index];
    GLint loc = p.name ? glGetUniformLocation_(s.program, p.name) : -1;
    // A shader that does not declare the parameter by name may still use the numbered form, such
    // as "v5" or "p5".
    if(loc == -1)
    {
        defformatstring(altname)("%s%d", type == SHPARAM_VERTEX ? "v" : "p", index);
        loc = glGetUniformLocation_(s.program, altname);
    }
    if(loc == -1)
    {
        // A missing local parameter is marked so that later uploads skip the driver query. A
        // missing global one stays unallocated and is looked up again by the next immediate
        // upload.
        slot = local ? SLOT_MISSINGLOCAL : SLOT_UNALLOCATED;
        return;
    }
    int found = findextparam(s, loc);
    if(found >= 0)
    {
        LocalShaderParamState &e = s.extparams[found];
        // The entry was made by scanuniformformats before a parameter asked for it. It now gets an
        // owner and keeps its location and format.
        if(e.type == SHPARAM_LOOKUP)
        {
            e.name = p.name;
            e.type = type;
            e.index = local ? -1 : index;
        }
        slot = uchar(found);
        return;
    }
    LocalShaderParamState *e = addextparam(s);
    if(!e)
    {
        slot = SLOT_MISSINGLOCAL;
        return;
    }
    e->name = p.name;
    e->type = type;
    // The index of -1 keeps flushenvparams away from local parameters, whose values are sent when
    // they are set.
    e->index = local ? -1 : index;
    e->loc = loc;
    slot = uchar(s.numextparams - 1);
}

// A newer non-local global of the same name takes the uniform instead.
static bool shadowed(const GlobalShaderParamState &p)
{
    const GlobalShaderParamState *kinds[2] = { vertexparamstate, pixelparamstate };
    loopk(2) loopi(RESERVEDSHADERPARAMS)
    {
        const GlobalShaderParamState &o = kinds[k][i];
        // If vertex 3 and pixel 5 carry the same name with versions 10 and 12, vertex 3 is
        // shadowed and pixel 5 feeds the uniform. The name of p must not be null, which the
        // callers check first.
        if(&o != &p && !o.local && o.name && !strcmp(o.name, p.name) && o.version > p.version) return true;
    }
    return false;
}

// Uniforms of fewer than four components are uploaded with their own call.
static void scanuniformformats(Shader &s)
{
    GLint count = 0;
    glGetObjectParameteriv_(s.program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    loopi(count)
    {
        GLcharARB name[260];
        GLsizei namelen = 0;
        GLint size = 0;
        GLenum format = GL_FLOAT_VEC4_ARB;
        glGetActiveUniform_(s.program, i, sizeof(name) - 1, &namelen, &size, &format, name);
        // Ends the name at the reported length, with 258 as the limit that the size passed above
        // allows.
        name[min(int(namelen), 258)] = '\0';
        // Arrays are left out because uploadparam sends a single element, and the built-in gl_
        // uniforms cannot be set by location.
        if(size != 1 || !strncmp(name, "gl_", 3)) continue;
        if(format != GL_FLOAT && format != GL_FLOAT_VEC2_ARB && format != GL_FLOAT_VEC3_ARB) continue;
        GLint loc = glGetUniformLocation_(s.program, name);
        if(loc == -1) continue;
        LocalShaderParamState *target = nullptr;
        // Defaults are checked first, since their uniforms are uploaded from defaultparams. For
        // others an entry is prepared here, so that a local parameter allocated later already
        // finds the right format.
        loopvj(s.defaultparams) if(s.defaultparams[j].loc == loc) { target = &s.defaultparams[j]; break; }
        if(!target)
        {
            int found = findextparam(s, loc);
            target = found >= 0 ? &s.extparams[found] : addextparam(s);
            if(!target) continue;
            if(found < 0) target->loc = loc;
        }
        target->format = format;
    }
}

void Shader::allocenvparams(Slot *slot)
{
    if(!(type & SHADER_GLSLANG) || !program) return;
    if(slot) setslotsamplers(*this, *slot);
    if(!extvertparams)
    {
        // One allocation serves both tables, with the pixel half pointing into it, so only
        // extvertparams may be freed.
        extvertparams = new uchar[2 * RESERVEDSHADERPARAMS];
        extpixparams = extvertparams + RESERVEDSHADERPARAMS;
    }
    // Forgets the earlier resolutions, while the entries in extparams stay and are found again by
    // location.
    memset(extvertparams, SLOT_UNALLOCATED, 2 * RESERVEDSHADERPARAMS);
    // Local parameters are left out and get their slot on first upload. The format scan comes last
    // so that it can complete the entries made by these two loops.
    loopi(RESERVEDSHADERPARAMS)
        if(vertexparamstate[i].name && !vertexparamstate[i].local && !shadowed(vertexparamstate[i]))
            allocglsluniformparam(*this, SHPARAM_VERTEX, i);
    loopi(RESERVEDSHADERPARAMS)
        if(pixelparamstate[i].name && !pixelparamstate[i].local && !shadowed(pixelparamstate[i]))
            allocglsluniformparam(*this, SHPARAM_PIXEL, i);
    scanuniformformats(*this);
}

void Shader::flushenvparams(Slot *slot)
{
    // Slots are resolved on first use, when the names of the global parameters set so far are
    // known. The program has to be bound already, as samplers and values are sent to it.
    if(!used)
    {
        allocenvparams(slot);
        used = true;
    }
    loopi(numextparams)
    {
        LocalShaderParamState &e = extparams[i];
        if(e.index < 0 || e.index >= NUMGLOBALPARAMS) continue;
        const GlobalShaderParamState &g = (e.type == SHPARAM_VERTEX ? vertexparamstate : pixelparamstate)[e.index];
        uploadparam(e, g.val);
    }
}

static void uploadslotparams(Shader &s, const vector<ShaderParam> &params, uint &handled)
{
    loopv(params)
    {
        const ShaderParam &p = params[i];
        // Here p.loc is an index into defaultparams, not a GL location; that one is d.loc. Each
        // default has a bit in handled, so index 3 sets the value 8, and the first list to supply
        // a parameter wins.
        if(!s.defaultparams.inrange(p.loc) || p.loc >= MAXDEFAULTPARAMS || handled & (1u << p.loc)) continue;
        handled |= 1u << p.loc;
        LocalShaderParamState &d = s.defaultparams[p.loc];
        if(d.loc != -1) uploadparam(d, p.val);
    }
}

void Shader::setslotparams(Slot &slot, VSlot &vslot)
{
    uint handled = 0;
    // The variant slot goes first and so overrides the slot, which in turn overrides the shader's
    // defaults.
    uploadslotparams(*this, vslot.params, handled);
    uploadslotparams(*this, slot.params, handled);
    // The program still holds the values of the slot drawn before, so each default that was not
    // overridden has to be put back. uploadparam drops those that are already right.
    loopv(defaultparams)
    {
        if(i < MAXDEFAULTPARAMS && handled & (1u << i)) continue;
        LocalShaderParamState &d = defaultparams[i];
        if(d.loc != -1) uploadparam(d, d.val);
    }
}

// ---------------------------------------------------------------------------
// Slot parameters

static bool matches(const ShaderParam &p, const char *name, int type, int index)
{
    // With a name, the text alone decides and type and index are ignored, so callers pass -1 for
    // both.
    return name ? p.name && !strcmp(p.name, name) : p.type == type && p.index == index;
}

// Looks in the slot's own list, then in the defaults of its detail shader. The pointer leads into
// one of those vectors and is good only until that vector changes.
const ShaderParam *findshaderparam(Slot &s, const char *name, int type, int index)
{
    loopv(s.params) if(matches(s.params[i], name, type, index)) return &s.params[i];
    if(!s.shader || !s.shader->detailshader) return nullptr;
    vector<LocalShaderParamState> &defaults = s.shader->detailshader->defaultparams;
    loopv(defaults) if(matches(defaults[i], name, type, index)) return &defaults[i];
    return nullptr;
}

const ShaderParam *findshaderparam(VSlot &s, const char *name, int type, int index)
{
    loopv(s.params) if(matches(s.params[i], name, type, index)) return &s.params[i];
    return s.slot ? findshaderparam(*s.slot, name, type, index) : nullptr;
}

void linkslotshaderparams(vector<ShaderParam> &params, Shader *sh, bool load)
{
    if(!sh->detailshader)
    {
        // Without a detail shader there is nothing to match against. Old indices are cleared only
        // on load and otherwise left as they were.
        if(load) loopv(params) params[i].loc = -1;
        return;
    }
    vector<LocalShaderParamState> &defaults = sh->detailshader->defaultparams;
    loopv(params)
    {
        ShaderParam &p = params[i];
        p.loc = -1;
        loopvj(defaults)
        {
            const LocalShaderParamState &d = defaults[j];
            if(p.name ? d.name != p.name : d.type != p.type || d.index != p.index) continue;
            // A value equal to the default keeps -1, so uploadslotparams passes over it. A
            // different value gets the position of the default it replaces.
            if(memcmp(d.val, p.val, sizeof(p.val))) p.loc = j;
            break;
        }
    }
}

void linkslotshader(Slot &s, bool load)
{
    if(!s.shader) return;
    // On load a missing detail shader is resolved first, because the matching below needs its
    // defaults.
    if(load && !s.shader->detailshader) s.shader->fixdetailshader();
    linkslotshaderparams(s.params, s.shader, load);
}

static vec clampedcolor(const ShaderParam *p)
{
    return vec(clamp(p->val[0], 0.0f, 1.0f), clamp(p->val[1], 0.0f, 1.0f), clamp(p->val[2], 0.0f, 1.0f));
}

void linkvslotshader(VSlot &s, bool load)
{
    if(!s.slot || !s.slot->shader) return;
    Shader *sh = s.slot->shader;
    linkslotshaderparams(s.params, sh, load);
    if(!sh->detailshader) return;
    // The glow settings are read only if the slot has a glow layer. A parameter found nowhere
    // leaves its field unchanged.
    if(s.slot->texmask & (1 << TEX_GLOW))
    {
        if(const ShaderParam *p = findshaderparam(s, "glowcolor", -1, -1)) s.glowcolor = clampedcolor(p);
        if(const ShaderParam *p = findshaderparam(s, "pulseglowcolor", -1, -1)) s.pulseglowcolor = clampedcolor(p);
        // The speed is given in thousandths: a parameter of 500 is stored as 0.5.
        if(const ShaderParam *p = findshaderparam(s, "pulseglowspeed", -1, -1)) s.pulseglowspeed = p->val[0] / 1000.0f;
    }
    // The detail shader decides here, as it is also the one whose defaults findshaderparam falls
    // back to.
    if(sh->detailshader->type & SHADER_ENVMAP)
        if(const ShaderParam *p = findshaderparam(s, "envscale", -1, -1)) s.envscale = clampedcolor(p);
}
