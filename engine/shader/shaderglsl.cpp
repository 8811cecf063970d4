// GLSL program build: compiling the two stages with the numbered-source
// error report, linking with the attribute, sampler, parameter and
// uniform-block bindings, and making a shader's program current.
#include "cube.h"
#include "glcaps.h"
#include "renderer.h"
#include "shader.h"
#include "shadersetup.h"
#include "texture.h"
#include "vslot.h"

// The last version number handed out by uniformlocversion.
static int uniformversion = 0;

// The log goes to the console's error line and standard output, followed
// by the numbered source so that the driver's line numbers can be read.
void showglslinfo(GLhandleARB obj, const char *tname, const char *name, const char *source)
{
    GLint length = 0;
    glGetObjectParameteriv_(obj, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length includes the terminator, so 1 means an empty log.
    if(length <= 1) return;
    GLcharARB *log = new GLcharARB[length];
    glGetInfoLog_(obj, length, &length, log);
    conoutf(CON_ERROR, "GLSL ERROR (%s:%s)", tname, name);
    // The source came from a script, and the driver's log quotes it.
    writelogtext(stdout, log, strlen(log), true);
    // Link errors pass no source, since a program is built from two texts.
    if(source)
    {
        int line = 1;
        // The listing stops after 1000 lines. A last line without a line feed leaves s on the
        // terminator, which ends the loop.
        for(const char *s = source; *s && line <= 1000; line++)
        {
            const char *end = strchr(s, '\n');
            if(!end) end = s + strlen(s);
            printf("%d: ", line);
            writelogtext(stdout, s, size_t(end - s));
            fputc('\n', stdout);
            s = *end ? end + 1 : end;
        }
    }
    fflush(stdout);
    delete[] log;
}

bool compileglslshader(GLenum type, GLhandleARB &obj, const char *def, const char *tname, const char *name,
                       bool msg)
{
    // The trimmed pointer goes both to the driver and to the error listing, so the line numbers of
    // the two agree.
    const GLcharARB *source = def + strspn(def, " \t\r\n");
    obj = glCreateShaderObject_(type);
    if(!obj) return false;
    glShaderSource_(obj, 1, &source, nullptr);
    glCompileShader_(obj);
    GLint success = 0;
    glGetObjectParameteriv_(obj, GL_OBJECT_COMPILE_STATUS_ARB, &success);
    // The log belongs to the object and has to be read before the object is deleted. obj is then
    // zeroed so that linkglslprogram sees the stage as missing.
    if(!success)
    {
        if(msg) showglslinfo(obj, tname, name, source);
        glDeleteObject_(obj);
        obj = 0;
        return false;
    }
    // At debug level 2 and above the log of a successful compile is shown too, which is where
    // warnings turn up.
    if(dbgshader > 1 && msg) showglslinfo(obj, tname, name, source);
    return true;
}

static void bindsamplers(GLhandleARB program)
{
    // Ties tex0 to tex7 to units 0 to 7. glUniform1i acts on the program in use, so the caller
    // must have made this one current.
    loopi(8)
    {
        defformatstring(sampler)("tex%d", i);
        GLint loc = glGetUniformLocation_(program, sampler);
        if(loc != -1) glUniform1i_(loc, i);
    }
}

static void locatedefaultparams(Shader &s)
{
    loopv(s.defaultparams)
    {
        LocalShaderParamState &p = s.defaultparams[i];
        // A named uniform is looked up by its name and the others by kind and index, so vertex
        // parameter 3 is "v3" and pixel parameter 3 is "p3". A uniform the program lacks gives -1,
        // which setslotparams skips.
        string name;
        if(p.type == SHPARAM_UNIFORM) copystring(name, p.name ? p.name : "");
        else formatstring(name)("%s%d", p.type == SHPARAM_VERTEX ? "v" : "p", p.index);
        p.loc = glGetUniformLocation_(s.program, name);
    }
}

// A uniform of a block gets its offset and the block's size, and the block
// its binding point; a uniform that does not match the program stays unbound.
static void bindubo(Shader &s, UniformLoc &u)
{
    // All checks come before the first write to u, so a uniform that fails one keeps its earlier
    // offset and size.
    GLuint block = glGetUniformBlockIndex_(s.program, u.blockname), index = GL_INVALID_INDEX;
    const GLchar *name = u.name;
    glGetUniformIndices_(s.program, 1, &name, &index);
    if(block == GL_INVALID_INDEX || index == GL_INVALID_INDEX) return;
    GLint size = 0, offset = 0, stride = 0;
    glGetActiveUniformBlockiv_(s.program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    if(size <= 0) return;
    glGetActiveUniformsiv_(s.program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    // The declared stride is an upper limit. If the driver spaces the array elements wider than
    // that, the uniform is left unbound.
    if(u.stride > 0)
    {
        glGetActiveUniformsiv_(s.program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
        if(stride > u.stride) return;
    }
    u.offset = offset;
    u.size = size;
    glUniformBlockBinding_(s.program, block, u.binding);
    if(dbgubo) conoutf(CON_DEBUG, "UBO: %s:%s:%d, offset: %d, size: %d, stride: %d", u.name, u.blockname, u.binding, offset, size, stride);
}

static void bindbue(Shader &s, UniformLoc &u)
{
    // Here the stride is measured as the distance between elements 0 and 1: offsets 0 and 16 give
    // 16. An array without an element 1 has no such location and stays unbound.
    GLint size = glGetUniformBufferSize_(s.program, u.loc), stride = 0;
    if(size <= 0) return;
    if(u.stride > 0)
    {
        defformatstring(elem)("%s[1]", u.name);
        GLint elemloc = glGetUniformLocation_(s.program, elem);
        if(elemloc == -1) return;
        stride = GLint(glGetUniformOffset_(s.program, elemloc) - glGetUniformOffset_(s.program, u.loc));
        if(stride > u.stride) return;
    }
    u.offset = 0;
    u.size = size;
    if(dbgubo) conoutf(CON_DEBUG, "BUE: %s:%s:%d, offset: %d, size: %d, stride: %d", u.name, u.blockname, u.binding, 0, size, stride);
}

static void locateuniforms(Shader &s)
{
    loopv(s.uniformlocs)
    {
        UniformLoc &u = s.uniformlocs[i];
        u.loc = glGetUniformLocation_(s.program, u.name);
        if(!u.blockname) continue;
        // Uniform buffer objects are preferred, and bindable uniforms serve only where those are
        // missing. Just the latter path needs the location found above.
        if(hasUBO) bindubo(s, u);
        else if(hasBUE) bindbue(s, u);
    }
}

// Compiles and links a minimal fragment shader, so the answer reflects what the driver does and
// not only what it reports.
bool checkglslsupport()
{
    const GLcharARB *source = "void main(void) {\n   gl_FragColor = vec4(0.0);\n}\n";
    GLhandleARB obj = glCreateShaderObject_(GL_FRAGMENT_SHADER_ARB);
    if(!obj) return false;
    glShaderSource_(obj, 1, &source, nullptr);
    glCompileShader_(obj);
    GLint success = 0;
    glGetObjectParameteriv_(obj, GL_OBJECT_COMPILE_STATUS_ARB, &success);
    GLhandleARB program = success ? glCreateProgramObject_() : 0;
    // Reset so that a program that could not be created counts as a failure despite the good
    // compile.
    success = 0;
    if(program)
    {
        glAttachObject_(program, obj);
        glLinkProgram_(program);
        glGetObjectParameteriv_(program, GL_OBJECT_LINK_STATUS_ARB, &success);
        glDeleteObject_(program);
    }
    glDeleteObject_(obj);
    return success != 0;
}

bool linkglslprogram(Shader &s, bool msg)
{
    // A stage that failed to compile is 0, and then no program is made. A zero program is how the
    // other methods recognise a failed build.
    s.program = s.vsobj && s.psobj ? glCreateProgramObject_() : 0;
    if(!s.program) return false;
    glAttachObject_(s.program, s.vsobj);
    glAttachObject_(s.program, s.psobj);
    // Attribute locations take effect at link time, so they must be bound before the link.
    loopv(s.attriblocs) glBindAttribLocation_(s.program, s.attriblocs[i].loc, s.attriblocs[i].name);
    glLinkProgram_(s.program);
    GLint success = 0;
    glGetObjectParameteriv_(s.program, GL_OBJECT_LINK_STATUS_ARB, &success);
    if(!success)
    {
        if(msg) showglslinfo(s.program, "PROG", s.name, nullptr);
        glDeleteObject_(s.program);
        s.program = 0;
        return false;
    }
    // Sampler units can only be set on the program in use. The binding is dropped again once the
    // uniforms are located.
    glUseProgramObject_(s.program);
    bindsamplers(s.program);
    locatedefaultparams(s);
    locateuniforms(s);
    glUseProgramObject_(0);
    return true;
}

static void compilestage(GLenum type, GLhandleARB &obj, const char *src, Shader *reuse, const char *tname,
                         Shader &s)
{
    // A stage without its own source shares the object of the reused shader, and an invalid donor
    // gives 0, so the link fails. Errors in variants are printed only while debugging.
    if(src) compileglslshader(type, obj, src, tname, s.name, dbgshader || !s.variantshader);
    else obj = reuse && !(reuse->type & SHADER_INVALID) ? (type == GL_VERTEX_SHADER_ARB ? reuse->vsobj : reuse->psobj) : 0;
}

bool Shader::compile()
{
    if(!(type & SHADER_GLSLANG) || !hasGLSL) return false;
    // Both stages are compiled even if the first one fails, so one run can report the errors of
    // both.
    compilestage(GL_VERTEX_SHADER_ARB, vsobj, vsstr, reusevs, "VS", *this);
    compilestage(GL_FRAGMENT_SHADER_ARB, psobj, psstr, reuseps, "PS", *this);
    linkglslprogram(*this, !variantshader);
    return program != 0;
}

void Shader::bindprograms()
{
    // An invalid or deferred shader leaves the previous program and lastshader as they are, and
    // rebinding the current shader costs no GL call.
    if(this == lastshader || type & (SHADER_INVALID | SHADER_DEFERRED)) return;
    glUseProgramObject_(program);
    lastshader = this;
}

int Shader::uniformlocversion()
{
    // Once the numbers run out, each stored version is set to -1. Otherwise a uniform stamped long
    // ago could match a number that is handed out again.
    if(uniformversion < INT_MAX) return ++uniformversion;
    uniformversion = 0;
    enumerate(shaders, Shader, s, loopvj(s.uniformlocs) s.uniformlocs[j].version = -1);
    return 0;
}

static void setsampler(GLhandleARB program, const char *name, int unit)
{
    GLint loc = glGetUniformLocation_(program, name);
    if(loc != -1) glUniform1i_(loc, unit);
}

// The next unit of a slot's layers: the geometry passes bind the layers
// beyond the last unit of their table on that last unit, so the samplers
// follow them there.
static int takeunit(int &unit)
{
    // With a last unit of 5, the counts 5, 6 and 7 all yield 5. The counter itself keeps rising.
    int u = min(unit, lastslotunit());
    unit++;
    return u;
}

// Units are dealt out in the order of slot.sts, after the light maps and the environment map, so
// whoever binds the textures must count in the same order.
void setslotsamplers(Shader &s, Slot &slot)
{
    int unit;
    if(s.type & SHADER_NORMALSLMS)
    {
        setsampler(s.program, "lmcolor", 1);
        setsampler(s.program, "lmdir", 2);
        unit = 3;
    }
    else
    {
        setsampler(s.program, "lightmap", 1);
        unit = 2;
    }
    if(s.type & SHADER_ENVMAP) setsampler(s.program, "envmap", takeunit(unit));
    setsampler(s.program, "shadowmap", 7);
    int unknown = 0;
    loopv(slot.sts)
    {
        Slot::Tex &t = slot.sts[i];
        switch(t.type)
        {
            case TEX_DIFFUSE: setsampler(s.program, "diffusemap", 0); break;
            case TEX_UNKNOWN:
            {
                // Layers of unknown type are numbered among themselves: stex0, stex1 and so on,
                // whatever lies between them.
                defformatstring(name)("stex%d", unknown++);
                setsampler(s.program, name, takeunit(unit));
                break;
            }
            case TEX_DECAL: setsampler(s.program, "decal", takeunit(unit)); break;
            case TEX_NORMAL: setsampler(s.program, "normalmap", takeunit(unit)); break;
            case TEX_GLOW: setsampler(s.program, "glowmap", takeunit(unit)); break;
            // A layer with a combined index of 0 or more takes no unit, so the layers after it
            // move up.
            case TEX_SPEC: if(t.combined < 0) setsampler(s.program, "specmap", takeunit(unit)); break;
            case TEX_DEPTH: if(t.combined < 0) setsampler(s.program, "depthmap", takeunit(unit)); break;
        }
    }
}
