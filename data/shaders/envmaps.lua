-- The shaders that look up environment maps: water and glass.
--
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

-- Glass that reflects its environment map: the vertex stream gives the view
-- ray already mirrored in the glass (texture coordinate 0) and the face's
-- normal. The reflection grows towards grazing views, its strength scaled
-- by the green of the current colour; drawn with the blend (one, source
-- alpha), the rest of what lies behind shows through.
CAPI.shader(SHADER_GLSLANG, "glass", [[
uniform vec4 camera;
varying vec3 camdir, normal;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    camdir = camera.xyz - gl_Vertex.xyz;
    normal = gl_Normal;
    gl_FrontColor = gl_Color;
}
]], [[
uniform samplerCube tex0;
varying vec3 camdir, normal;
void main(void)
{
    float facing = abs(dot(normalize(camdir), normalize(normal)));
    float reflectance = gl_Color.g * (0.5 + 0.5 * pow(1.0 - facing, 2.0));
    vec3 reflection = textureCube(tex0, gl_TexCoord[0].xyz).rgb;
    gl_FragColor = vec4(reflection * reflectance, 1.0 - reflectance);
}
]])
