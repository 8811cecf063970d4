-- The light and falls of water: the caustics thrown on what lies under it
-- and the waterfalls that show the world behind them.
local SHADER_GLSLANG = 4
local function glsl(name, vs, ps) CAPI.shader(SHADER_GLSLANG, name, vs, ps) end

-- Caustics: two frames of the animation on units 0 and 1, their world
-- coordinates from the planes "texgenS" and "texgenT" (vertex 0 and 1),
-- mixed by "frameoffset" (pixel 0: the shares of the two frames, already
-- weighted by the light's strength). Drawn with the blend (zero, one minus
-- source colour): the frames darken what they cover except where their
-- lines are bright.
glsl("caustic", [[
uniform vec4 texgenS, texgenT;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0].xy = vec2(dot(texgenS, gl_Vertex), dot(texgenT, gl_Vertex));
}
]], [[
uniform vec4 frameoffset;
uniform sampler2D tex0, tex1;
void main(void)
{
    vec3 a = texture2D(tex0, gl_TexCoord[0].xy).rgb, b = texture2D(tex1, gl_TexCoord[0].xy).rgb;
    gl_FragColor = vec4(frameoffset.x * a + frameoffset.y * b, 0.0);
}
]])

-- Waterfalls: their texture (unit 0) in the waterfall colour, rippled by
-- the distortion map (unit 2) scrolling down by "dudvoffset" (pixel 1);
-- with the refraction (unit 4, projected by the texture matrix of unit 0
-- from the world position) the falls are opaque and show what lies behind
-- them; with the environment map (unit 3, looked up along the reflected
-- eye ray about the face's normal) they mirror the surroundings.
local fallvs = [[
uniform vec4 camera;
varying vec3 camdir, normal;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[0] * gl_Vertex;
    camdir = camera.xyz - gl_Vertex.xyz;
    normal = gl_Normal;
    gl_FrontColor = gl_Color;
}
]]
local function fallps(refract, env)
    local ps = [[
uniform vec4 dudvoffset;
uniform sampler2D tex0, tex2, tex4;
uniform samplerCube tex3;
varying vec3 camdir, normal;
void main(void)
{
    vec2 dudv = texture2D(tex2, gl_TexCoord[0].xy + dudvoffset.xy).xy * 2.0 - 1.0;
    vec3 falls = gl_Color.rgb * texture2D(tex0, gl_TexCoord[0].xy + 0.02 * dudv).rgb;
]]
    if env then
        ps = ps .. [[
    vec3 r = reflect(-normalize(camdir), normalize(normal));
    falls = mix(falls, textureCube(tex3, r).rgb, 0.3);
]]
    end
    if refract then
        ps = ps .. [[
    vec4 proj = gl_TexCoord[1];
    proj.xy += 0.04 * dudv * proj.w;
    vec3 behind = texture2DProj(tex4, proj).rgb;
    gl_FragColor = vec4(mix(behind, falls, 0.35), 1.0);
}
]]
    else
        ps = ps .. [[
    gl_FragColor = vec4(falls, gl_Color.a);
}
]]
    end
    return ps
end
glsl("waterfallrefract", fallvs, fallps(true, false))
glsl("waterfallenvrefract", fallvs, fallps(true, true))
glsl("waterfallenv", fallvs, fallps(false, true))
