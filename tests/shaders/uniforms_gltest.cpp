// Parameters reaching GLSL uniforms (GLSL path) and the cached texture-unit
// state of the fixed-function path: values are sent only when they change.
#include "shaderenv.h"
#include "scriptrun.h"
#include "glcaps.h"
#include "shader.h"
#include "vslot.h"

using namespace shaderenv;

namespace
{
    const char *const VS = "void main(void) { gl_Position = ftransform(); }";

    Shader *define(const char *name, const char *ps)
    {
        shader(SHADER_GLSLANG, name, VS, ps);
        return lookupshaderbyname(name);
    }

    std::vector<float> uniform(Shader *s, const char *name)
    {
        std::vector<float> v(4, -1);
        GLint loc = glGetUniformLocation_(s->program, name);
        static PFNGLGETUNIFORMFVARBPROC get = (PFNGLGETUNIFORMFVARBPROC)getprocaddress("glGetUniformfvARB");
        if(loc >= 0) get(s->program, loc, v.data());
        return v;
    }

    GLint samplerunit(Shader *s, const char *name)
    {
        GLint unit = -1, loc = glGetUniformLocation_(s->program, name);
        static PFNGLGETUNIFORMIVARBPROC get = (PFNGLGETUNIFORMIVARBPROC)getprocaddress("glGetUniformivARB");
        if(loc >= 0) get(s->program, loc, &unit);
        return unit;
    }

    GLint texenv(GLenum name)
    {
        GLint v = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
        return v;
    }
}

TEST(Uniforms, GlobalParametersReachTheirUniformByName)
{
    if(!glslpath()) GTEST_SKIP() << "uniforms are the GLSL path's";
    Shader *s = define("uniformtest", "uniform vec4 tint; uniform vec3 three;\n"
                                      "void main(void) { gl_FragColor = tint + vec4(three, 0.0); }");
    ASSERT_TRUE(s);
    setenvparamf("tint", SHPARAM_PIXEL, 4, 0.25f, 0.5f, 0.75f, 1);
    setenvparamf("three", SHPARAM_VERTEX, 9, 1, 2, 3, 4);
    s->set();
    EXPECT_EQ(uniform(s, "tint"), std::vector<float>({ 0.25f, 0.5f, 0.75f, 1 }));
    // A three-component uniform is sent with its own call.
    std::vector<float> three = uniform(s, "three");
    EXPECT_EQ(three[0], 1);
    EXPECT_EQ(three[2], 3);
    // The same value again sends nothing: the uniform keeps a value set
    // behind the cache's back.
    GLint loc = glGetUniformLocation_(s->program, "tint");
    glUniform4f_(loc, 9, 9, 9, 9);
    setenvparamf("tint", SHPARAM_PIXEL, 4, 0.25f, 0.5f, 0.75f, 1);
    s->flushenvparams();
    EXPECT_EQ(uniform(s, "tint")[0], 9);
    setenvparamf("tint", SHPARAM_PIXEL, 4, 0.5f, 0.5f, 0.75f, 1);
    s->flushenvparams();
    EXPECT_EQ(uniform(s, "tint")[0], 0.5f);
    defaultshader->set();
}

TEST(Uniforms, LocalParameterMissingFromTheProgramIsMarkedOnce)
{
    if(!glslpath()) GTEST_SKIP() << "uniforms are the GLSL path's";
    Shader *s = define("localtest", "uniform vec4 present;\nvoid main(void) { gl_FragColor = present; }");
    ASSERT_TRUE(s);
    s->set();
    setlocalparamf("absentlocal", SHPARAM_PIXEL, 12, 1, 1, 1, 1);
    EXPECT_EQ(s->extpixparams[12], 254);
    setlocalparamf("present", SHPARAM_PIXEL, 13, 0.5f, 0, 0, 1);
    EXPECT_EQ(uniform(s, "present")[0], 0.5f);
    defaultshader->set();
}

TEST(Uniforms, NumberedSamplersAndSlotParameters)
{
    if(!glslpath()) GTEST_SKIP() << "uniforms are the GLSL path's";
    addshaderparam("slotscale", SHPARAM_UNIFORM, -1, 1, 1, 1, 1);
    // The pending parameter is declared by the definition itself.
    Shader *s = define("samplertest", "uniform sampler2D tex3;\n"
                                      "void main(void) { gl_FragColor = texture2D(tex3, vec2(0.5))*slotscale; }");
    ASSERT_TRUE(s);
    EXPECT_EQ(samplerunit(s, "tex3"), 3);
    ASSERT_EQ(s->defaultparams.length(), 1);
    // A slot parameter equal to the default is not linked; a different one is.
    Slot slot;
    slot.shader = s;
    ShaderParam same = { getshaderparamname("slotscale"), SHPARAM_UNIFORM, -1, -1, { 1, 1, 1, 1 } };
    slot.params.add(same);
    linkslotshader(slot);
    EXPECT_EQ(slot.params[0].loc, -1);
    slot.params[0].val[0] = 0.5f;
    linkslotshader(slot);
    EXPECT_EQ(slot.params[0].loc, 0);
    VSlot vs(&slot);
    s->set(slot, vs);
    EXPECT_EQ(uniform(s, "slotscale")[0], 0.5f);
    defaultshader->set();
}

TEST(TextureUnits, CombinersAreSentOnlyWhenTheyChange)
{
    if(glslpath())
    {
        // The shader path leaves the units alone.
        tmu before = tmus[0];
        setuptmu(0, "C * T");
        EXPECT_EQ(memcmp(&before, &tmus[0], sizeof(tmu)), 0);
        return;
    }
    ASSERT_GE(maxtmus, 1);
    glActiveTexture_(GL_TEXTURE0_ARB);
    setuptmu(0, "C * T x2");
    EXPECT_EQ(texenv(GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
    EXPECT_EQ(texenv(GL_COMBINE_RGB_ARB), GL_MODULATE);
    EXPECT_EQ(texenv(GL_SOURCE0_RGB_ARB), GL_PRIMARY_COLOR_ARB);
    EXPECT_EQ(texenv(GL_SOURCE1_RGB_ARB), GL_TEXTURE);
    EXPECT_EQ(texenv(GL_RGB_SCALE_ARB), 2);
    // The alpha function without a string is the default.
    EXPECT_EQ(tmus[0].alpha.combine, GLenum(GL_MODULATE));
    EXPECT_EQ(tmus[0].alpha.ops[0], GLenum(GL_SRC_ALPHA));
    // A change behind the cache's back stays: the same set-up sends nothing.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);
    setuptmu(0, "C * T x2");
    EXPECT_EQ(texenv(GL_COMBINE_RGB_ARB), GL_ADD);
    // After a reset of the cache the next set-up sends everything again.
    resettmus();
    setuptmu(0, "C * T x2");
    EXPECT_EQ(texenv(GL_COMBINE_RGB_ARB), GL_MODULATE);
    resettmu(0);
    EXPECT_EQ(texenv(GL_TEXTURE_ENV_MODE), GL_MODULATE);
    EXPECT_EQ(texenv(GL_RGB_SCALE_ARB), 1);
    colortmu(0, 0.5f, 0.25f, 1, 1);
    GLfloat c[4];
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
    EXPECT_EQ(c[1], 0.25f);
    // Units beyond the driver's are ignored.
    setuptmu(maxtmus, "T");
    setuptmu(-1, "T");
}

TEST(Uniforms, AShaderHoldsAtMost254ExtraUniforms)
{
    if(!glslpath()) GTEST_SKIP() << "uniforms are the GLSL path's";
    // 260 one-component uniforms: each takes an extra slot when first used.
    std::string ps, sum = "0.0";
    for(int i = 0; i < 260; i++)
    {
        ps += "uniform float extra" + std::to_string(i) + ";\n";
        sum += " + extra" + std::to_string(i);
    }
    ps += "void main(void) { gl_FragColor = vec4(" + sum + "); }\n";
    Shader *s = define("extralimit", ps.c_str());
    ASSERT_TRUE(s);
    clearconsole();
    s->set();
    EXPECT_EQ(s->numextparams, 254);
    EXPECT_NE(console().find("more than 254 extra parameters"), std::string::npos) << console();
    defaultshader->set();
}

TEST(Uniforms, TheNewestOfTwoSameNamedGlobalsTakesTheUniform)
{
    if(!glslpath()) GTEST_SKIP() << "uniforms are the GLSL path's";
    setenvparamf("twice", SHPARAM_PIXEL, 3, 0.25f, 0, 0, 0);
    setenvparamf("twice", SHPARAM_VERTEX, 8, 0.75f, 0, 0, 0);
    Shader *s = define("twicetest", "uniform vec4 twice;\nvoid main(void) { gl_FragColor = twice; }");
    ASSERT_TRUE(s);
    s->set();
    EXPECT_EQ(uniform(s, "twice")[0], 0.75f);
    defaultshader->set();
}
