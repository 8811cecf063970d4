// The text the definition commands insert at the pragma lines, checked
// without GL against sources written out by hand from the insertion rules.
#include "shader.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
    std::string text(const vector<char> &buf) { return buf.empty() ? std::string("<none>") : std::string(buf.getbuf()); }

    // The name goes through getshaderparamname so that the parameter holds the interned pointer.
    // The generator tests use only the name; the -1 fields and the zero value are just a neutral
    // start.
    ShaderParam param(const char *name)
    {
        ShaderParam p = { getshaderparamname(name), SHPARAM_UNIFORM, -1, -1, { 0, 0, 0, 0 } };
        return p;
    }
}

TEST(ShaderGen, MainLineStartsAfterTheLastBreakBeforeMain)
{
    // The main line starts after the nearest newline or semicolon before it. Here the newline
    // follows the semicolon and wins, so the result starts at "void"; in the next source the
    // semicolon is the last break and the space after it stays. With no break at all the line
    // starts at the source's first character, and without a main the result is null.
    const char *s = "uniform vec4 a;\nvoid main() {}";
    EXPECT_STREQ(findglslmain(s), "void main() {}");
    const char *semi = "uniform vec4 a; void main() {}";
    EXPECT_STREQ(findglslmain(semi), " void main() {}");
    EXPECT_STREQ(findglslmain("void main() {}"), "void main() {}");
    EXPECT_EQ(findglslmain("void start() {}"), nullptr);
}

TEST(ShaderGen, UniformDeclarationsGoBeforeMainInBothStages)
{
    vector<ShaderParam> params;
    params.add(param("glowcolor"));
    params.add(param("specscale"));
    vector<char> vs, ps;
    // Each parameter inserts a newline, its declaration and another newline, which is why blank
    // lines appear between them. The vertex text keeps its varying line ahead of the insertion,
    // while the pixel source begins with main and so its result begins with a newline.
    genuniformdefs(vs, ps, "varying vec2 t;\nvoid main() { }\n", "void main() { }\n", params);
    EXPECT_EQ(text(vs), "varying vec2 t;\n\nuniform vec4 glowcolor;\n\nuniform vec4 specscale;\nvoid main() { }\n");
    EXPECT_EQ(text(ps), "\nuniform vec4 glowcolor;\n\nuniform vec4 specscale;\nvoid main() { }\n");
}

TEST(ShaderGen, NoParametersOrNoMainGenerateNothing)
{
    vector<ShaderParam> none, one;
    one.add(param("x"));
    vector<char> vs, ps;
    genuniformdefs(vs, ps, "void main() {}", "void main() {}", none);
    EXPECT_TRUE(vs.empty() && ps.empty());
    // Both stages must have a main line. The vertex source has one here, but the pixel source does
    // not, so neither buffer is filled: a uniform is never declared in just one of the two stages.
    genuniformdefs(vs, ps, "void main() {}", "void start() {}", one);
    EXPECT_TRUE(vs.empty() && ps.empty());
}

TEST(ShaderGen, FogPragmaOnlyInPixelStageStillFogsTheVertexStageFromGlVertex)
{
    vector<char> vs, ps;
    genfogshader(vs, ps, "void main() { x; }", "void main() { y; }\n#pragma DROVIK2_fog  mycolor\n");
    EXPECT_EQ(text(vs), "void main() { x; \n#define FOG_COORD gl_Vertex"
                        "\ngl_FogFragCoord = -dot((FOG_COORD), gl_ModelViewMatrixTranspose[2]);\n}");
    EXPECT_EQ(text(ps), "void main() { y; \n#define FOG_COLOR mycolor"
                        "\ngl_FragColor.rgb = mix((FOG_COLOR).rgb, gl_FragColor.rgb, clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0));\n"
                        "}\n#pragma DROVIK2_fog  mycolor\n");
}

TEST(ShaderGen, FogRgbaFormBlendsTheWholeColourAndVertexArgumentIsTheCoordinate)
{
    vector<char> vs, ps;
    // A tab separates the argument as well as a space does, and the carriage return ends it, so
    // FOG_COORD becomes "pos" and no stray character enters the define. The rgba form mixes all
    // four channels, whereas the plain form mixes rgb and leaves alpha as the shader wrote it.
    genfogshader(vs, ps, "#pragma DROVIK2_fog\tpos\r\nvoid main() { }", "#pragma DROVIK2_fogrgba vec4(1.0)\nvoid main() { }");
    EXPECT_EQ(text(vs), "#pragma DROVIK2_fog\tpos\r\nvoid main() { \n#define FOG_COORD pos"
                        "\ngl_FogFragCoord = -dot((FOG_COORD), gl_ModelViewMatrixTranspose[2]);\n}");
    EXPECT_EQ(text(ps), "#pragma DROVIK2_fogrgba vec4(1.0)\nvoid main() { \n#define FOG_COLOR vec4(1.0)"
                        "\ngl_FragColor = mix((FOG_COLOR), gl_FragColor, clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0));\n}");
}

TEST(ShaderGen, FogLeavesSourcesWithoutBracesAndWithoutPragmasAlone)
{
    vector<char> vs, ps;
    // The stages are judged separately: with no closing brace there is no place to insert, so the
    // vertex buffer stays empty while the pixel stage is still generated.
    genfogshader(vs, ps, "void main()", "#pragma DROVIK2_fog\nvoid main() {}");
    EXPECT_EQ(text(vs), "<none>");
    EXPECT_NE(text(ps), "<none>");
    // The pixel buffer still holds the text of the call before, so finding it empty also shows
    // that the generator clears its outputs first.
    genfogshader(vs, ps, "void main() {}", "void main() {}");
    EXPECT_TRUE(vs.empty() && ps.empty());
}

TEST(ShaderGen, WaterFadeInsertsAfterThePragmaLineAndDeclaresAtMain)
{
    vector<char> vs, ps;
    ASSERT_TRUE(genwatersource(vs, ps, "void main() {\n#pragma DROVIK2_water\n}", "void main() {\n#pragma DROVIK2_water\n}"));
    EXPECT_EQ(text(vs), "uniform vec4 waterfadeparams; varying float waterfade;\nvoid main() {\n#pragma DROVIK2_water\n"
                        "waterfade = gl_Vertex.z*waterfadeparams.x + waterfadeparams.y;\n}");
    EXPECT_EQ(text(ps), "uniform vec4 waterfadeparams; varying float waterfade;\nvoid main() {\n#pragma DROVIK2_water\n"
                        "gl_FragColor.a = waterfade;\n}");
    EXPECT_FALSE(genwatersource(vs, ps, "void main() {\n#pragma DROVIK2_water\n}", "void main() {}"));
}

TEST(ShaderGen, ShadowMapVariantPlainAndSmoothedTests)
{
    const char *vsrc = "uniform vec4 a;\nvoid main() {\n#pragma DROVIK2_shadowmap\n}";
    const char *psrc = "void main() {\n#pragma DROVIK2_shadowmap col\n}";
    vector<char> vs, ps;
    ASSERT_TRUE(genshadowmapsource(vs, ps, vsrc, psrc, false, true));
    EXPECT_EQ(text(vs), "uniform vec4 a;\nvarying vec3 shadowmaptc;\nvoid main() {\n#pragma DROVIK2_shadowmap\n"
                        "shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\n}");
    // The sample's y scales the depth, and x and z bound the range in shadow, with w as the
    // strength. At depth 0.5 and a sample of (0.8, 1, 0.2, 0.6), smtest is 0.5, which lies between
    // 0.2 and 0.8, so shadowed is 0.6.
    const std::string plain = "vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nfloat smtest = shadowmaptc.z*smvals.y;\n"
                              "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n";
    // Only the part of the colour above the ambient is taken away. In full shadow a channel of 0.9
    // over an ambient of 0.3 loses 0.6 and ends at 0.3, while a channel of 0.2 clamps to no loss
    // and stays.
    const std::string apply = "col.rgb -= shadowed*clamp(col.rgb - shadowmapambient.rgb, 0.0, 1.0);\n";
    EXPECT_EQ(text(ps), "varying vec3 shadowmaptc;\nuniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\n"
                        "void main() {\n#pragma DROVIK2_shadowmap col\n" + plain + apply + "}");
    // The first flag selects the smoothed test. Past the lower bound the strength now falls by
    // eight times the distance instead of stopping at once: with w = 1 and smdiff.y = 0.05 it is 1
    // - 0.4 = 0.6, and it is gone at 0.125.
    ASSERT_TRUE(genshadowmapsource(vs, ps, vsrc, psrc, true, true));
    EXPECT_NE(text(ps).find("vec2 smdiff = clamp(smvals.xz - shadowmaptc.zz*smvals.y, 0.0, 1.0);\n"
                            "float shadowed = clamp((smdiff.x > 0.0 ? smvals.w : 0.0) - 8.0*smdiff.y, 0.0, 1.0);\n"), std::string::npos);
}

TEST(ShaderGen, ShadowMapWithoutFramebuffersReadsTheSecondChannel)
{
    vector<char> vs, ps;
    // With the last flag false the strength comes from y, and w must not appear anywhere in the
    // pixel text.
    ASSERT_TRUE(genshadowmapsource(vs, ps, "void main() {\n#pragma DROVIK2_shadowmap\n}",
                                   "void main() {\n#pragma DROVIK2_shadowmap c\n}", true, false));
    EXPECT_EQ(text(ps).find("smvals.w"), std::string::npos);
    EXPECT_NE(text(ps).find("(smdiff.x > 0.0 ? smvals.y : 0.0)"), std::string::npos);
    EXPECT_FALSE(genshadowmapsource(vs, ps, "void main() {\n#pragma DROVIK2_shadowmap\n}", "void main() {}", true, true));
}

TEST(ShaderGen, PragmaBeforeMainPutsDeclarationsAtTheStart)
{
    vector<char> vs, ps;
    ASSERT_TRUE(genshadowmapsource(vs, ps, "#pragma DROVIK2_shadowmap\nuniform vec4 a;\nvoid main() {}",
                                   "#pragma DROVIK2_shadowmap c\nvoid main() {}", false, true));
    EXPECT_EQ(text(vs), "varying vec3 shadowmaptc;\n#pragma DROVIK2_shadowmap\n"
                        "shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\nuniform vec4 a;\nvoid main() {}");
    // A pragma line that ends right at the main line inserts at the main line.
    ASSERT_TRUE(genshadowmapsource(vs, ps, "#pragma DROVIK2_shadowmap\nvoid main() {}",
                                   "#pragma DROVIK2_shadowmap c\nvoid main() {}", false, true));
    EXPECT_EQ(text(vs), "#pragma DROVIK2_shadowmap\nvarying vec3 shadowmaptc;\n"
                        "shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\nvoid main() {}");
}

TEST(ShaderGen, DynamicLightsThroughVaryings)
{
    const char *vsrc = "void main() {\n#pragma DROVIK2_dynlight\n}";
    const char *psrc = "void main() {\n#pragma DROVIK2_dynlight c\n}";
    vector<char> vs, ps;
    // Three lights fit into five varyings, so each gets its own. The direction is the position
    // scaled by w and shifted by xyz, and the light fades with its squared length: with w = 0.01
    // and no shift, a vertex 50 units out gives 0.5, a dot product of 0.25 and 0.75 of the colour.
    // From length 1 on nothing is added.
    ASSERT_TRUE(gendynlightsource(vs, ps, vsrc, psrc, 3, 5));
    EXPECT_EQ(text(vs), "uniform vec4 dynlight0pos, dynlight1pos, dynlight2pos;\n"
                        "varying vec3 dynlight0dir, dynlight1dir, dynlight2dir;\n"
                        "void main() {\n#pragma DROVIK2_dynlight\n"
                        "dynlight0dir = gl_Vertex.xyz*dynlight0pos.w + dynlight0pos.xyz;\n"
                        "dynlight1dir = gl_Vertex.xyz*dynlight1pos.w + dynlight1pos.xyz;\n"
                        "dynlight2dir = gl_Vertex.xyz*dynlight2pos.w + dynlight2pos.xyz;\n}");
    std::string light;
    for(int i = 0; i < 3; i++)
        light += "c.rgb += dynlight" + std::to_string(i) + "color.rgb * (1.0 - clamp(dot(dynlight" + std::to_string(i) +
                 "dir, dynlight" + std::to_string(i) + "dir), 0.0, 1.0));\n";
    EXPECT_EQ(text(ps), "uniform vec4 dynlight0color, dynlight1color, dynlight2color;\n"
                        "varying vec3 dynlight0dir, dynlight1dir, dynlight2dir;\n"
                        "void main() {\n#pragma DROVIK2_dynlight c\n" + light + "}");
}

TEST(ShaderGen, FewVaryingsPassOneLightAndOffsetTheOthers)
{
    vector<char> vs, ps;
    // With a single varying, the vertex stage passes light 0 alone and the pixel stage derives the
    // others from it. This works because every direction is linear in the position: if light 1
    // scales by 0.02 and light 0 by 0.01, an offset w of 2 turns one into the other, with xyz
    // making up the shift.
    ASSERT_TRUE(gendynlightsource(vs, ps, "void main() {\n#pragma DROVIK2_dynlight\n}",
                                  "void main() {\n#pragma DROVIK2_dynlight c\n}", 3, 1));
    EXPECT_EQ(text(vs), "uniform vec4 dynlight0pos;\nvarying vec3 dynlight0dir;\nvoid main() {\n#pragma DROVIK2_dynlight\n"
                        "dynlight0dir = gl_Vertex.xyz*dynlight0pos.w + dynlight0pos.xyz;\n}");
    EXPECT_EQ(text(ps), "uniform vec4 dynlight1offset, dynlight2offset;\n"
                        "uniform vec4 dynlight0color, dynlight1color, dynlight2color;\n"
                        "varying vec3 dynlight0dir;\n"
                        "void main() {\n#pragma DROVIK2_dynlight c\n"
                        "c.rgb += dynlight0color.rgb * (1.0 - clamp(dot(dynlight0dir, dynlight0dir), 0.0, 1.0));\n"
                        "vec3 dynlight1dir = dynlight0dir*dynlight1offset.w + dynlight1offset.xyz;\n"
                        "c.rgb += dynlight1color.rgb * (1.0 - clamp(dot(dynlight1dir, dynlight1dir), 0.0, 1.0));\n"
                        "vec3 dynlight2dir = dynlight0dir*dynlight2offset.w + dynlight2offset.xyz;\n"
                        "c.rgb += dynlight2color.rgb * (1.0 - clamp(dot(dynlight2dir, dynlight2dir), 0.0, 1.0));\n}");
}

TEST(ShaderGen, DynamicLightsNeedThePixelTarget)
{
    vector<char> vs, ps;
    EXPECT_FALSE(gendynlightsource(vs, ps, "void main() {\n#pragma DROVIK2_dynlight\n}", "void main() {}", 1, 5));
    EXPECT_TRUE(vs.empty() && ps.empty());
}

TEST(ShaderGen, VariantPragmaIsBlankedAndOverrideJoinsTheNextLine)
{
    vector<char> buf;
    ASSERT_TRUE(genvariantsource(buf, "a\n#pragma DROVIK2_variant x = 1;\nb"));
    EXPECT_EQ(text(buf), "a\n                        x = 1;\nb");
    // The override form blanks 23 + 8 characters and also turns the line break into two spaces.
    // The "//" given as its text then comments out the line that follows, so a variant can drop a
    // line of its base.
    ASSERT_TRUE(genvariantsource(buf, "#pragma DROVIK2_variantoverride //\r\nkept;"));
    EXPECT_EQ(text(buf), std::string(23 + 8, ' ') + " //  kept;");
    EXPECT_FALSE(genvariantsource(buf, "void main() {}"));
}

TEST(ShaderGen, AttributeAndUniformPragmas)
{
    vector<AttribLoc> attribs;
    readattribpragmas("#pragma DROVIK2_attrib vweights 6\n#pragma DROVIK2_attrib broken\n", attribs);
    ASSERT_EQ(attribs.length(), 1);
    EXPECT_STREQ(attribs[0].name, "vweights");
    EXPECT_EQ(attribs[0].loc, 6);
    vector<UniformLoc> uniforms;
    // Everything after a uniform's name is optional: a missing stride reads as 0, a missing block
    // as null and a missing binding as -1. The lone name is therefore still recorded, unlike an
    // attribute without its number.
    readuniformpragmas("#pragma DROVIK2_uniform animdata animblock 0 16\n#pragma DROVIK2_uniform bones bblock 1\n"
                       "#pragma DROVIK2_uniform lone\n", uniforms);
    ASSERT_EQ(uniforms.length(), 3);
    EXPECT_STREQ(uniforms[0].blockname, "animblock");
    EXPECT_EQ(uniforms[0].binding, 0);
    EXPECT_EQ(uniforms[0].stride, 16);
    EXPECT_EQ(uniforms[1].stride, 0);
    EXPECT_EQ(uniforms[2].blockname, nullptr);
    EXPECT_EQ(uniforms[2].binding, -1);
    EXPECT_EQ(uniforms[2].loc, -1);
    // Interned names compare by pointer.
    EXPECT_EQ(uniforms[0].name, getshaderparamname("animdata"));
}
