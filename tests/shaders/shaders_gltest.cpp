// The standard shader set on the render path this run was started on: every
// shader of data/shaders/glsl.lua is defined, and on the GLSL path compiled
// with its generated variants; a broken definition reports its numbered
// source and leaves the rest usable.
#include "shaderenv.h"
#include "scriptrun.h"
#include "glcaps.h"
#include "shader.h"
#include "shadersetup.h"

#include <algorithm>

using namespace shaderenv;

namespace
{
    // The names the engine's own code looks up.
    const char *const ENGINESHADERS[] = {
        "default", "stdworld", "rect", "cubemap", "notexture", "nocolor", "fogged", "foggednotexture", "fogworld",
        "blendbrush", "rgbonly", "nocolorglsl", "moviergb", "movieyuv", "moviey", "movieu", "moviev",
        "noglareworld", "noglareblendworld", "noglarealphaworld", "particle", "particlenotexture",
        "water", "underwater", "waterreflect", "waterrefract", "waterfade", "underwaterrefract", "underwaterfade",
        "lava", "lavaglare", "grass", "shadowmapcaster", "shadowmapreceiver",
        "waterenv", "waterenvrefract", "waterenvfade", "glass",
        "glare", "skyboxglare", "waterglare", "depthfxworld", "depthfxsplitworld",
        "particlesoft", "particlesoft8", "particlesoftrect", "particlesoft8rect", "overbrightdecal", "saturatedecal",
        "caustic", "waterfallrefract", "waterfallenvrefract", "waterfallenv"
    };
    // The world shaders of the set: each carries the water, shadow-map and
    // dynamic-light pragmas.
    const char *const WORLDSHADERS[] = {
        "stdworld", "glowworld", "specworld", "specmapworld", "glowspecmapworld", "bumpworld", "bumpglowworld",
        "bumpspecworld", "bumpspecmapworld", "bumpspecmapglowworld", "envworld", "envglowworld", "bumpenvworld",
        "bumpenvspecmapworld"
    };
    const int NUMWORLD = sizeof(WORLDSHADERS) / sizeof(WORLDSHADERS[0]);
    const int NUMOTHERS = int(sizeof(ENGINESHADERS) / sizeof(ENGINESHADERS[0])) - 1; // without stdworld
    const int NUMBLURS = 7 * 2 * 2;
    // Explosions: the hemisphere's and the sphere's, each plain, for glare and soft four ways.
    const int NUMEXPLOSIONS = 2 * 6;

    // Variants per world shader by the rows: water (1), shadow map (1) with
    // its water (1) and its 5 dynamic-light variants with their water (5 +
    // 5), and the base's 5 dynamic-light variants with their water (5 + 5).
    const int WORLDVARIANTS = 1 + 1 + 1 + 5 + 5 + 5 + 5;
    // The glowing ones have their glare-scene variants besides: opaque and
    // blended.
    const int GLOWWORLD = 5, GLAREVARIANTS = 2;
    // The shadow map's caster skins models as the view does, where the
    // vertex shader has room for bones: by 3x4 matrices and by dual
    // quaternions, for one to four weights a vertex.
    int casterskins()
    {
        int bones = min(maxvsuniforms - reservevpparams, 256) - 10;
        return bones > 0 ? 2 * 4 : 0;
    }
}

TEST(ShaderSet, StartsWithoutCompileErrors)
{
    EXPECT_EQ(startlog().find("GLSL ERROR"), std::string::npos) << startlog();
    EXPECT_NE(startlog().find(glslpath() ? "GLSL shader path" : "fixed-function path"), std::string::npos);
}

TEST(ShaderSet, EveryLookedUpShaderIsDefinedForScripts)
{
    for(const char *name : ENGINESHADERS)
        EXPECT_EQ(scriptrun::eval(std::string("return CAPI.isshaderdefined('") + name + "')"), "true") << name;
    for(const char *name : WORLDSHADERS)
        EXPECT_EQ(scriptrun::eval(std::string("return CAPI.isshaderdefined('") + name + "')"), "true") << name;
    for(int radius = 1; radius <= 7; radius++)
        for(const char *pass : { "x", "y" })
            for(const char *rect : { "", "rect" })
            {
                std::string name = std::string("blur") + pass + std::to_string(radius) + rect;
                EXPECT_TRUE(lookupshaderbyname(name.c_str())) << name;
            }
    EXPECT_EQ(scriptrun::eval("return CAPI.isshaderdefined('nosuchshader')"), "false");
    EXPECT_EQ(scriptrun::eval("return CAPI.isshadernative('stdworld')"), "true");
    EXPECT_TRUE(defaultshader && stdworldshader && rectshader && cubemapshader && notextureshader && nocolorshader &&
                foggedshader && foggednotextureshader && lineshader == notextureshader);
}

TEST(ShaderSet, ProgramsAndVariantsAreCountedOnThePath)
{
    int expected = glslpath() ? NUMWORLD * (1 + WORLDVARIANTS) + GLOWWORLD * GLAREVARIANTS + NUMOTHERS + NUMBLURS +
                                    NUMEXPLOSIONS + casterskins() : 0;
    // Other tests of this run define shaders of their own: count the set's.
    int standardprograms = 0;
    enumerate(shaders, Shader, sh, if(sh.standard && sh.program) standardprograms++);
    EXPECT_EQ(standardprograms, expected);
    Shader *s = shaders.access("stdworld");
    ASSERT_TRUE(s);
    if(!glslpath())
    {
        loopi(MAXVARIANTROWS) EXPECT_EQ(s->variants[i].length(), 0);
        return;
    }
    EXPECT_EQ(s->variants[0].length(), 5);
    EXPECT_EQ(s->variants[1].length(), 6);
    EXPECT_EQ(s->variants[2].length(), 6);
    EXPECT_EQ(s->variants[3].length(), 6);
    EXPECT_STREQ(s->variants[0][0]->name, "<dynlight 1>stdworld");
    EXPECT_STREQ(s->variants[0][4]->name, "<dynlight 5>stdworld");
    EXPECT_STREQ(s->variants[1][0]->name, "<shadowmap>stdworld");
    EXPECT_STREQ(s->variants[1][2]->name, "<dynlight 2><shadowmap>stdworld");
    EXPECT_STREQ(s->variants[2][0]->name, "<water>stdworld");
    EXPECT_STREQ(s->variants[2][3]->name, "<water><dynlight 3>stdworld");
    EXPECT_STREQ(s->variants[3][0]->name, "<water><shadowmap>stdworld");
    EXPECT_STREQ(s->variants[3][5]->name, "<water><dynlight 5><shadowmap>stdworld");
    EXPECT_EQ(s->variants[1][0]->variantshader, s);
}

TEST(ShaderSet, BindingFollowsThePath)
{
    stdworldshader->set();
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    if(glslpath()) EXPECT_EQ(GLhandleARB(bound), stdworldshader->program);
    else EXPECT_EQ(Shader::lastshader, nullptr);
    defaultshader->set();
}

TEST(ShaderSet, CompileErrorReportsNumberedSourceAndLeavesTheRestUsable)
{
    clearconsole();
    std::string out = capturestdout([] {
        scriptrun::eval("CAPI.shader(4, 'brokentest', 'void main(void) { gl_Position = ftransform(); }', "
                        "'\\n\\nvoid main(void)\\n{\\n    gl_FragColor = undefinedthing;\\n}\\n')");
    });
    if(!glslpath())
    {
        EXPECT_EQ(scriptrun::eval("return CAPI.isshaderdefined('brokentest')"), "true");
        return;
    }
    EXPECT_NE(console().find("GLSL ERROR (PS:brokentest)"), std::string::npos) << console();
    // Blank lines before the source are dropped: line 1 is the main line.
    EXPECT_NE(out.find("1: void main(void)\n2: {\n3:     gl_FragColor = undefinedthing;\n4: }\n"), std::string::npos) << out;
    EXPECT_EQ(scriptrun::eval("return CAPI.isshaderdefined('brokentest')"), "false");
    Shader *s = shaders.access("brokentest");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->type & SHADER_INVALID);
    stdworldshader->set();
    EXPECT_EQ(Shader::lastshader, stdworldshader);
}

TEST(ShaderSet, SecondDefinitionOfAUsableNameChangesNothingAndKeepsParamsPending)
{
    Shader *before = lookupshaderbyname("default");
    scriptrun::eval("CAPI.defuniformparam('keptparam', 1, 2, 3, 4)");
    scriptrun::eval("CAPI.shader(4, 'default', 'void main(void) {}', 'void main(void) {}')");
    EXPECT_EQ(lookupshaderbyname("default"), before);
    ASSERT_EQ(curparams.length(), 1);
    EXPECT_STREQ(curparams[0].name, "keptparam");
    resetslotshader();
}

TEST(ShaderSet, VariantRowFourAndNegativeRows)
{
    const char *vs = "void main(void) { gl_Position = ftransform(); }";
    scriptrun::eval(std::string("CAPI.shader(4, 'rowbase', '") + vs + "', 'void main(void) { gl_FragColor = vec4(1.0); }')");
    scriptrun::eval(std::string("CAPI.variantshader(4, 'rowbase', 4, '") + vs + "', 'void main(void) { gl_FragColor = vec4(0.5); }')");
    scriptrun::eval(std::string("CAPI.variantshader(4, 'rowplain', -1, '") + vs + "', 'void main(void) { gl_FragColor = vec4(0.0); }')");
    EXPECT_TRUE(lookupshaderbyname("rowplain"));
    Shader *base = lookupshaderbyname("rowbase");
    ASSERT_TRUE(base);
    if(!glslpath())
    {
        // Not a standard shader, so the fixed-function path records it.
        EXPECT_TRUE(shaders.access("<variant:0,4>rowbase"));
        return;
    }
    ASSERT_EQ(base->variants[4].length(), 1);
    EXPECT_STREQ(base->variants[4][0]->name, "<variant:0,4>rowbase");
}

TEST(ShaderSet, VariantPragmaMakesASecondVariantReusingTheOtherStage)
{
    if(!glslpath()) GTEST_SKIP() << "shader variants are the GLSL path's";
    const char *vs = "void main(void) { gl_Position = ftransform(); }";
    scriptrun::eval(std::string("CAPI.shader(4, 'pragmabase', '") + vs + "', 'void main(void) { gl_FragColor = vec4(1.0); }')");
    scriptrun::eval(std::string("CAPI.variantshader(4, 'pragmabase', 1, '") + vs +
                    "', 'void main(void) { gl_FragColor = vec4(0.25);\\n#pragma DROVIK2_variant gl_FragColor = vec4(0.75);\\n}')");
    Shader *base = lookupshaderbyname("pragmabase");
    ASSERT_TRUE(base);
    ASSERT_EQ(base->variants[1].length(), 2);
    Shader *second = base->variants[1][1];
    EXPECT_STREQ(second->name, "<variant:1,1><variant:0,1>pragmabase");
    EXPECT_EQ(second->reusevs, base->variants[1][0]);
    EXPECT_EQ(second->vsobj, base->variants[1][0]->vsobj);
    EXPECT_NE(second->program, 0u);
}

TEST(ShaderSet, FastShaderAndAlternatives)
{
    const char *vs = "void main(void) { gl_Position = ftransform(); }";
    const char *ps = "void main(void) { gl_FragColor = vec4(1.0); }";
    for(const char *name : { "nicetest", "fasttest", "alttest" })
        scriptrun::eval(std::string("CAPI.shader(4, '") + name + "', '" + vs + "', '" + ps + "')");
    scriptrun::eval("CAPI.fastshader('nicetest', 'fasttest', 2)");
    Shader *nice = lookupshaderbyname("nicetest"), *fast = lookupshaderbyname("fasttest");
    ASSERT_TRUE(nice && fast);
    shaderdetail = 1;
    nice->fixdetailshader();
    EXPECT_EQ(lookupshaderbyname("nicetest"), nice);
    EXPECT_EQ(nice->detailshader, fast);
    shaderdetail = 3;
    nice->fixdetailshader();
    EXPECT_EQ(nice->detailshader, nice);
    // An invalid shader resolves to its alternative; a cycle ends.
    Shader *alt = lookupshaderbyname("alttest");
    scriptrun::eval("CAPI.altshader('alttest', 'nicetest')");
    scriptrun::eval("CAPI.altshader('nicetest', 'alttest')");
    alt->type |= SHADER_INVALID;
    alt->fixdetailshader();
    EXPECT_EQ(alt->detailshader, nice);
    nice->type |= SHADER_INVALID;
    alt->fixdetailshader();
    EXPECT_EQ(alt->detailshader, nullptr);
    // A loop of alternatives that does not pass the start again ends too.
    scriptrun::eval("CAPI.altshader('fasttest', 'fasttest')");
    scriptrun::eval("CAPI.altshader('nicetest', 'fasttest')");
    fast->type |= SHADER_INVALID;
    alt->fixdetailshader();
    EXPECT_EQ(alt->detailshader, nullptr);
    fast->type &= ~SHADER_INVALID;
    nice->type &= ~SHADER_INVALID;
    alt->type &= ~SHADER_INVALID;
}

TEST(ShaderSet, DeferredDefinitionRunsOnFirstForcedUse)
{
    scriptrun::eval("CAPI.defershader(4, 'defertest', \"CAPI.shader(4, 'defertest', 'void main(void) { gl_Position = "
                    "ftransform(); }', 'void main(void) { gl_FragColor = vec4(1.0); }')\")");
    Shader *s = shaders.access("defertest");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->type & SHADER_DEFERRED);
    EXPECT_EQ(lookupshaderbyname("defertest"), nullptr);
    scriptrun::eval("CAPI.forceshader('defertest')");
    EXPECT_FALSE(s->type & SHADER_DEFERRED);
    EXPECT_TRUE(lookupshaderbyname("defertest"));
    // A deferred script that defines nothing leaves the shader invalid.
    scriptrun::eval("CAPI.defershader(4, 'deferempty', 'local x = 1')");
    useshaderbyname("deferempty");
    EXPECT_EQ(shaders.access("deferempty")->type, int(SHADER_INVALID));
}

TEST(ShaderSet, ReloadDefinesTheStandardSetAgainAndRecompilesMapShaders)
{
    const char *vs = "void main(void) { gl_Position = ftransform(); }";
    scriptrun::eval(std::string("CAPI.shader(4, 'mapdefined', '") + vs + "', 'void main(void) { gl_FragColor = vec4(1.0); }')");
    int before = countshaderprograms();
    capturestdout([] {
        cleanupshaders();
        reloadshaders();
    });
    EXPECT_EQ(countshaderprograms(), before);
    // The fixed-function path keeps the record; it resolves on its next use.
    if(glslpath()) EXPECT_TRUE(lookupshaderbyname("mapdefined"));
    else EXPECT_TRUE(useshaderbyname("mapdefined") && lookupshaderbyname("mapdefined"));
    EXPECT_TRUE(lookupshaderbyname("stdworld"));
    EXPECT_TRUE(defaultshader);
}
