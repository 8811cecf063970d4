-- The shaders of the off-screen passes: the glare scene and the glare added
-- over the frame, the world's eye depth written into the depth-effect
-- texture, and the soft particles that fade against it.

local SHADER_GLSLANG = 4
local function glsl(name, vs, ps) CAPI.shader(SHADER_GLSLANG, name, vs, ps) end

local plainvs = [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
]]

-- The blurred glare texture over the whole screen, whatever the matrices.
glsl("glare", [[
void main(void)
{
    gl_Position = gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
]], [[
uniform sampler2D tex0;
uniform vec4 glarescale;
void main(void)
{
    gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy) * glarescale;
}
]])

-- Only the brightest part of the sky glares: what lies above three
-- quarters of full brightness, stretched back to the full range.
glsl("skyboxglare", plainvs, [[
uniform sampler2D tex0;
void main(void)
{
    vec4 c = gl_Color * texture2D(tex0, gl_TexCoord[0].xy);
    gl_FragColor = vec4(clamp((c.rgb - 0.75) * 4.0, 0.0, 1.0), c.a);
}
]])

-- Water seen from above glows not itself: under the water's blend (one,
-- source alpha) it lets through only the share of the glare beneath that
-- "depth" (pixel 5) leaves to what lies behind it.
glsl("waterglare", [[
void main(void) { gl_Position = ftransform(); }
]], [[
uniform vec4 depth;
void main(void) { gl_FragColor = vec4(0.0, 0.0, 0.0, depth.y); }
]])

-- The eye depth of the world, per channel scaled and offset: one depth, or
-- up to four ranges that start at their owners' depths.
local depthvs = [[
uniform vec4 depthscale, depthoffsets;
varying vec4 depthvals;
void main(void)
{
    gl_Position = ftransform();
    float z = -(gl_ModelViewMatrix * gl_Vertex).z;
    depthvals = z * depthscale + depthoffsets;
}
]]
glsl("depthfxworld", depthvs, [[
varying vec4 depthvals;
void main(void) { gl_FragColor = depthvals; }
]])
-- One depth over three 8-bit channels, each taking what the one above it
-- cannot hold, so that r + g/256 + b/65536 gives the depth back.
glsl("depthfxsplitworld", depthvs, [[
varying vec4 depthvals;
void main(void)
{
    vec3 v = fract(depthvals.xyz);
    v.xy -= v.yz / 256.0;
    gl_FragColor = vec4(v, 0.0);
}
]])

-- Soft particles: the texel of the depth texture under the fragment gives
-- the scene's depth; the particle's alpha falls to its minimum where the
-- scene comes within the blend distance in front of it. 16-bit textures
-- hold one depth (scaled by "depthfxparams".z), 8-bit ones ranges that
-- "depthfxselect" picks and scales.
local softvs = [[
#pragma DROVIK2_fog
uniform vec4 depthfxparams, depthfxview;
varying vec4 depthproj;
varying float softdepth;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    softdepth = -(gl_ModelViewMatrix * gl_Vertex).z * depthfxparams.x + depthfxparams.y;
    depthproj = vec4((gl_Position.xy + gl_Position.w) * depthfxview.xy, 0.0, gl_Position.w);
}
]]
local function softps(rect, eight)
    local ext = rect and "#extension GL_ARB_texture_rectangle : enable\n" or ""
    local sampler = rect and "sampler2DRect" or "sampler2D"
    local fetch = rect and "texture2DRectProj(tex2, depthproj)" or "texture2DProj(tex2, depthproj)"
    local scene = eight and "dot(d, depthfxselect)" or "d.r * depthfxparams.z"
    return ext .. "uniform sampler2D tex0;\nuniform " .. sampler .. " tex2;\n" .. [[
uniform vec4 depthfxparams, depthfxselect;
varying vec4 depthproj;
varying float softdepth;
void main(void)
{
    vec4 c = gl_Color * texture2D(tex0, gl_TexCoord[0].xy);
    vec4 d = ]] .. fetch .. [[;
    float scene = ]] .. scene .. [[;
    c.a *= clamp(scene - softdepth, depthfxparams.w, 1.0);
    gl_FragColor = c;
}
]]
end
glsl("particlesoft", softvs, softps(false, false))
glsl("particlesoft8", softvs, softps(false, true))
glsl("particlesoftrect", softvs, softps(true, false))
glsl("particlesoft8rect", softvs, softps(true, true))
