-- Water tops that reflect the water slot's environment map (a cube map on
-- unit 0) where the reflection texture is off: the view ray mirrored in the
-- surface looks the map up. Alone ("waterenv") the blend stays (one, source
-- alpha) as for "waterreflect"; with the refraction on unit 3, projected by
-- the texture matrix of unit 0, the surface is opaque (or fades at the
-- shores with "waterenvfade"). The vertex stage and the fresnel term are
-- those of the other water shaders.

local SHADER_GLSLANG = 4

local vs = watershader.projvs

local lookup = watershader.fresnel .. [[
    vec3 reflection = textureCube(tex0, vec3(-camdir.x, -camdir.y, camdir.z)).rgb;
]]

CAPI.shader(SHADER_GLSLANG, "waterenv", vs, [[
uniform samplerCube tex0;
uniform vec4 depth;
varying vec3 camdir;
void main(void)
{
]] .. lookup .. [[
    gl_FragColor = vec4(mix(gl_Color.rgb * depth.x, reflection, fresnel), depth.y * (1.0 - fresnel));
}
]])

local function refractps(alpha)
    return [[
uniform samplerCube tex0;
uniform sampler2D tex3;
varying vec3 camdir;
void main(void)
{
]] .. lookup .. [[
    vec4 refraction = texture2DProj(tex3, gl_TexCoord[0]);
    gl_FragColor = vec4(mix(refraction.rgb, reflection, fresnel), ]] .. alpha .. [[);
}
]]
end
CAPI.shader(SHADER_GLSLANG, "waterenvrefract", vs, refractps("1.0"))
CAPI.shader(SHADER_GLSLANG, "waterenvfade", vs, refractps("refraction.a"))
