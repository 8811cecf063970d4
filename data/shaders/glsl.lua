-- The standard shader set, in GLSL 1.20 with the legacy built-ins. The
-- engine runs this at start-up and after every graphics reset, on both render
-- paths: the fixed-function path records the names only.
--
-- Shader types: 0 default, 1 lit through the directional lightmap pair,
-- 2 samples an environment map, 4 GLSL sources, 8 option row.

local SHADER_NORMALSLMS, SHADER_ENVMAP, SHADER_GLSLANG, SHADER_OPTION = 1, 2, 4, 8
local S = CAPI.shader

local function glsl(name, vs, ps, extra)
    S(SHADER_GLSLANG + (extra or 0), name, vs, ps)
end

-- ---------------------------------------------------------------------------
-- Interface and utility shaders

local plainvs = [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
]]

glsl("default", plainvs, [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor = gl_Color * texture2D(tex0, gl_TexCoord[0].xy);
}
]])

glsl("rgbonly", plainvs, [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor.rgb = gl_Color.rgb * texture2D(tex0, gl_TexCoord[0].xy).rgb;
    gl_FragColor.a = gl_Color.a;
}
]])

glsl("rect", plainvs, [[
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect tex0;
void main(void)
{
    gl_FragColor = gl_Color * texture2DRect(tex0, gl_TexCoord[0].xy);
}
]])

glsl("cubemap", [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
]], [[
uniform samplerCube tex0;
void main(void)
{
    gl_FragColor = gl_Color * textureCube(tex0, gl_TexCoord[0].xyz);
}
]])

local colourvs = [[
void main(void)
{
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
}
]]

glsl("notexture", colourvs, [[
void main(void)
{
    gl_FragColor = gl_Color;
}
]])

glsl("nocolor", [[
void main(void) { gl_Position = ftransform(); }
]], [[
void main(void) { gl_FragColor = vec4(1.0); }
]])

glsl("nocolorglsl", [[
void main(void) { gl_Position = ftransform(); }
]], [[
void main(void) { gl_FragColor = vec4(1.0); }
]])

-- Textured and untextured drawing in fog; particles are drawn with the
-- same two, the untextured one for the meters.
local foggedvs = [[
#pragma DROVIK2_fog
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
]]
local foggedps = [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor = gl_Color * texture2D(tex0, gl_TexCoord[0].xy);
}
]]
local foggednotexturevs = [[
#pragma DROVIK2_fog
void main(void)
{
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
}
]]
local foggednotextureps = [[
void main(void)
{
    gl_FragColor = gl_Color;
}
]]

glsl("fogged", foggedvs, foggedps)
glsl("foggednotexture", foggednotexturevs, foggednotextureps)
glsl("particle", foggedvs, foggedps)
glsl("particlenotexture", foggednotexturevs, foggednotextureps)

-- The editor's brush of blend-map paint: the brush texture's red channel
-- scaled by the colour.
glsl("blendbrush", [[
uniform vec4 texgenS, texgenT;
void main(void)
{
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
    gl_TexCoord[0].xy = vec2(dot(texgenS, gl_Vertex), dot(texgenT, gl_Vertex));
}
]], [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy).r * gl_Color;
}
]])

-- ---------------------------------------------------------------------------
-- World shaders. Diffuse texture coordinates come in set 0 (scrolled by
-- "texgenscroll", vertex 0), lightmap coordinates in set 1 (shorts in
-- 1/32767 of the lightmap texture); "colorparams"
-- (pixel 6) scales the diffuse colour. Each base gets its water-fade,
-- shadow-map and dynamic-light variants from the pragmas.

-- The pieces a world shader is made of; `opts` names the layers.
local function worldvs(opts)
    local decl = "uniform vec4 texgenscroll;\n"
    local body = [[
    gl_Position = ftransform();
    gl_TexCoord[0].xy = gl_MultiTexCoord0.xy + texgenscroll.xy;
    gl_TexCoord[1].xy = gl_MultiTexCoord1.xy * (1.0/32767.0);
]]
    if opts.bump or opts.env then
        decl = decl .. "varying vec3 worldnormal;\n"
        body = body .. "    worldnormal = gl_Normal;\n"
    end
    if opts.env or opts.specular then
        decl = decl .. "uniform vec4 camera;\nvarying vec3 camdir;\n"
        body = body .. "    camdir = camera.xyz - gl_Vertex.xyz;\n"
    end
    return decl .. [[
#pragma DROVIK2_fog
void main(void)
{
]] .. body .. [[
    #pragma DROVIK2_shadowmap
    #pragma DROVIK2_dynlight
    #pragma DROVIK2_water
}
]]
end

local function worldps(opts)
    -- Shaders lit through the directional pair name the colour half lmcolor.
    local lm = opts.bump and "lmcolor" or "lightmap"
    local decl = "uniform vec4 colorparams;\nuniform sampler2D diffusemap, " .. lm .. ";\n"
    local body = "    vec4 diffuse = texture2D(diffusemap, gl_TexCoord[0].xy);\n" ..
                 "    vec4 lmc = texture2D(" .. lm .. ", gl_TexCoord[1].xy);\n"
    if opts.bump then
        decl = decl .. "uniform sampler2D normalmap, lmdir;\nvarying vec3 worldnormal;\n"
        body = body .. [[
    vec3 bump = 2.0*texture2D(normalmap, gl_TexCoord[0].xy).rgb - 1.0;
    vec3 ldir = normalize(2.0*texture2D(lmdir, gl_TexCoord[1].xy).rgb - 1.0);
    vec3 n = normalize(worldnormal + vec3(bump.xy, 0.0));
    lmc.rgb *= clamp(dot(n, ldir), 0.0, 1.0)*0.5 + 0.5;
]]
    elseif opts.env then
        decl = decl .. "varying vec3 worldnormal;\n"
        body = body .. "    vec3 n = normalize(worldnormal);\n"
    end
    if opts.specular or opts.env then decl = decl .. "varying vec3 camdir;\n" end
    local final = "    vec4 result = diffuse*lmc*colorparams;\n"
    if opts.specular then
        decl = decl .. "uniform vec4 specscale;\n"
        if opts.specmap then
            decl = decl .. "uniform sampler2D specmap;\n"
            final = final .. "    vec3 specular = texture2D(specmap, gl_TexCoord[0].xy).rgb*specscale.rgb;\n"
        else
            final = final .. "    vec3 specular = diffuse.a*specscale.rgb;\n"
        end
        final = final .. "    result.rgb += specular*lmc.rgb*pow(clamp(normalize(camdir).z, 0.0, 1.0), 8.0);\n"
    end
    if opts.env then
        decl = decl .. "uniform samplerCube envmap;\nuniform vec4 envscale;\n"
        final = final .. "    result.rgb = mix(result.rgb, textureCube(envmap, reflect(-camdir, n)).rgb, envscale.rgb);\n"
    end
    if opts.glow then
        decl = decl .. "uniform sampler2D glowmap;\nuniform vec4 glowcolor;\n"
        final = final .. "    result.rgb += texture2D(glowmap, gl_TexCoord[0].xy).rgb*glowcolor.rgb;\n"
    end
    return decl .. [[
void main(void)
{
]] .. body .. final .. [[
    gl_FragColor = result;
    #pragma DROVIK2_shadowmap gl_FragColor
    #pragma DROVIK2_dynlight gl_FragColor
    #pragma DROVIK2_water
}
]]
end

-- A glowing surface in the glare scene (variant row 4): its glow and
-- nothing else, opaque in column 0, covering by the blend map's alpha (the
-- lightmap's) in column 1 for blended layers.
local function glowglare(name, opts, stype)
    local lm = opts.bump and "lmcolor" or "lightmap"
    local vs = [[
uniform vec4 texgenscroll;
#pragma DROVIK2_fog
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0].xy = gl_MultiTexCoord0.xy + texgenscroll.xy;
    gl_TexCoord[1].xy = gl_MultiTexCoord1.xy * (1.0/32767.0);
}
]]
    for col, alpha in ipairs({ "1.0", "texture2D(" .. lm .. ", gl_TexCoord[1].xy).a" }) do
        local ps = "uniform sampler2D glowmap, " .. lm .. ";\nvoid main(void)\n{\n" ..
                   "    gl_FragColor = vec4(texture2D(glowmap, gl_TexCoord[0].xy).rgb*glowcolor.rgb, " .. alpha .. ");\n}\n"
        CAPI.variantshader(SHADER_GLSLANG + (stype or 0), name, 4, vs, ps)
    end
end

local function worldshader(name, opts, stype)
    if opts.glow then CAPI.defuniformparam("glowcolor", 1, 1, 1, 0) end
    if opts.specular then CAPI.defuniformparam("specscale", 1, 1, 1, 0) end
    if opts.env then CAPI.defuniformparam("envscale", 0.2, 0.2, 0.2, 0) end
    local vs, ps = worldvs(opts), worldps(opts)
    -- The pending parameters are declared by the definition itself.
    for _, p in ipairs({ "glowcolor", "specscale", "envscale" }) do
        local decl = "uniform vec4 " .. p .. ";\n"
        ps = ps:gsub(decl:gsub("%p", "%%%0"), "")
    end
    S(SHADER_GLSLANG + (stype or 0), name, vs, ps)
    if opts.glow then glowglare(name, opts, stype) end
end

worldshader("stdworld", {})
worldshader("glowworld", { glow = true })
worldshader("specworld", { specular = true })
worldshader("specmapworld", { specular = true, specmap = true })
worldshader("glowspecmapworld", { specular = true, specmap = true, glow = true })
worldshader("bumpworld", { bump = true }, SHADER_NORMALSLMS)
worldshader("bumpglowworld", { bump = true, glow = true }, SHADER_NORMALSLMS)
worldshader("bumpspecworld", { bump = true, specular = true }, SHADER_NORMALSLMS)
worldshader("bumpspecmapworld", { bump = true, specular = true, specmap = true }, SHADER_NORMALSLMS)
worldshader("bumpspecmapglowworld", { bump = true, specular = true, specmap = true, glow = true }, SHADER_NORMALSLMS)
worldshader("envworld", { env = true }, SHADER_ENVMAP)
worldshader("envglowworld", { env = true, glow = true }, SHADER_ENVMAP)
worldshader("bumpenvworld", { bump = true, env = true }, SHADER_NORMALSLMS + SHADER_ENVMAP)
worldshader("bumpenvspecmapworld", { bump = true, env = true, specular = true, specmap = true },
            SHADER_NORMALSLMS + SHADER_ENVMAP)

-- The world drawn under fog only (the fog pass of the renderer).
glsl("fogworld", [[
#pragma DROVIK2_fog
void main(void) { gl_Position = ftransform(); }
]], [[
void main(void) { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }
]])

-- The glare scene: world geometry without a glare variant of its own gives
-- no glare, so it is drawn black, hiding the glare of what lies behind it.
-- A blended layer covers by its blend-map alpha (the lightmap's alpha, as
-- in the lit shaders), a transparent face by its variant's alpha, which
-- "colorparams" carries; both blend black over what is already there.
glsl("noglareworld", [[
void main(void) { gl_Position = ftransform(); }
]], [[
void main(void) { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }
]])

glsl("noglareblendworld", [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[1].xy = gl_MultiTexCoord1.xy * (1.0/32767.0);
}
]], [[
uniform sampler2D lightmap;
void main(void) { gl_FragColor = vec4(0.0, 0.0, 0.0, texture2D(lightmap, gl_TexCoord[1].xy).a); }
]])

glsl("noglarealphaworld", [[
void main(void) { gl_Position = ftransform(); }
]], [[
uniform vec4 colorparams;
void main(void) { gl_FragColor = vec4(0.0, 0.0, 0.0, colorparams.a); }
]])

-- ---------------------------------------------------------------------------
-- The shadow map (shader path): models draw into it with "shadowmapcaster"
-- (defined with the model shaders, below), and the receiving world is then
-- drawn into its third channel with "shadowmapreceiver", so that geometry
-- between a caster and the light keeps the caster's shadow off what lies
-- below ("shadowmapbias", vertex 0: its second part the receivers'
-- offset).

glsl("shadowmapreceiver", [[
uniform vec4 shadowmapbias;
varying float depth;
void main(void)
{
    gl_Position = ftransform();
    depth = shadowmapbias.y - gl_Position.z;
}
]], [[
varying float depth;
void main(void) { gl_FragColor = vec4(0.0, 0.0, depth, 0.0); }
]])

-- ---------------------------------------------------------------------------
-- Water tops without reflection textures: the water colour (the current
-- colour) weighted by "depth" (pixel 5: the share of the water colour and
-- the share of what lies behind), drawn with the blend (one, source alpha).

local watervs = [[
void main(void)
{
    gl_Position = ftransform();
    gl_FrontColor = gl_Color;
}
]]
local waterps = [[
uniform vec4 depth;
void main(void)
{
    gl_FragColor = vec4(gl_Color.rgb * depth.x, depth.y);
}
]]
glsl("water", watervs, waterps)
glsl("underwater", watervs, waterps)

-- Water tops with the plane's own textures, projected by the texture matrix
-- of unit 0 from the surface's world position: the reflection on unit 0,
-- the refraction on unit 3. Seen at a slant the surface reflects more
-- (the fresnel term from "camera", vertex 0).
local waterprojvs = [[
uniform vec4 camera;
varying vec3 camdir;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_Vertex;
    camdir = camera.xyz - gl_Vertex.xyz;
    gl_FrontColor = gl_Color;
}
]]
local fresnel = [[
    float facing = abs(normalize(camdir).z);
    float fresnel = 0.25 + 0.75 * pow(1.0 - facing, 4.0);
]]
-- The water shaders of other files build on these.
watershader = { projvs = waterprojvs, fresnel = fresnel }
-- With the reflection alone the blend stays (one, source alpha): the
-- reflection takes its fresnel share of the surface, and "depth" (pixel 5)
-- shares the rest between the water colour and what lies behind.
glsl("waterreflect", waterprojvs, [[
uniform sampler2D tex0;
uniform vec4 depth;
varying vec3 camdir;
void main(void)
{
]] .. fresnel .. [[
    vec3 reflection = texture2DProj(tex0, gl_TexCoord[0]).rgb;
    gl_FragColor = vec4(mix(gl_Color.rgb * depth.x, reflection, fresnel), depth.y * (1.0 - fresnel));
}
]])
-- With the refraction the surface is opaque: what lies beyond it comes
-- from unit 3; fading takes its alpha for the soft edge at the shores.
local function refractps(alpha)
    return [[
uniform sampler2D tex0, tex3;
varying vec3 camdir;
void main(void)
{
]] .. fresnel .. [[
    vec4 refraction = texture2DProj(tex3, gl_TexCoord[0]);
    vec3 reflection = texture2DProj(tex0, gl_TexCoord[0]).rgb;
    gl_FragColor = vec4(mix(refraction.rgb, reflection, fresnel), ]] .. alpha .. [[);
}
]]
end
glsl("waterrefract", waterprojvs, refractps("1.0"))
glsl("waterfade", waterprojvs, refractps("refraction.a"))
local function underrefractps(alpha)
    return [[
uniform sampler2D tex3;
void main(void)
{
    vec4 refraction = texture2DProj(tex3, gl_TexCoord[0]);
    gl_FragColor = vec4(refraction.rgb, ]] .. alpha .. [[);
}
]]
end
glsl("underwaterrefract", waterprojvs, underrefractps("1.0"))
glsl("underwaterfade", waterprojvs, underrefractps("refraction.a"))

-- Lava: its texture in the pulsing grey of the current colour, doubled as
-- the fixed path's combiner doubles it; the glare scene sees it the same.
local lavaps = [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor = 2.0 * gl_Color * texture2D(tex0, gl_TexCoord[0].xy);
}
]]
glsl("lava", plainvs, lavaps)
glsl("lavaglare", plainvs, lavaps)

-- Grass: the grass texture in the vertex colour (its alpha the fade), lit
-- by the lightmap on unit 1 as the world is, premultiplied for the blend
-- (one, one minus source alpha).
glsl("grass", [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
    gl_FrontColor = gl_Color;
}
]], [[
uniform sampler2D tex0, tex1;
void main(void)
{
    vec4 diffuse = texture2D(tex0, gl_TexCoord[0].xy) * gl_Color;
    diffuse.rgb *= texture2D(tex1, gl_TexCoord[1].xy).rgb;
    gl_FragColor = vec4(diffuse.rgb * diffuse.a, diffuse.a);
}
]])

-- ---------------------------------------------------------------------------
-- Separable Gaussian blurs: blur<x|y><radius>[rect]. Weights come in
-- "weights" (pixel 0) and "weights2" (pixel 2); the offsets of the first
-- three tap pairs in "offsets" (vertex 1: the first offset and the steps to
-- the next two), of the fourth to seventh in "offset4".."offset7" (pixel 3..6).

local function blurshader(pass, radius, rect)
    local sampler, fetch = "sampler2D", "texture2D"
    local ext = ""
    if rect then
        sampler, fetch = "sampler2DRect", "texture2DRect"
        ext = "#extension GL_ARB_texture_rectangle : enable\n"
    end
    local axis = pass == "x" and "vec2(%s, 0.0)" or "vec2(0.0, %s)"
    local first = pass == "x" and "blurofs.x" or "blurofs.y"
    local weights = { "weights.y", "weights.z", "weights.w", "weights2.x", "weights2.y", "weights2.z", "weights2.w" }
    local steps = { first, first .. " + blurofs.z", first .. " + blurofs.z + blurofs.w" }
    local ps = ext .. "uniform " .. sampler .. " tex0;\nuniform vec4 weights, weights2;\nvarying vec4 blurofs;\n"
    for i = 4, 7 do ps = ps .. "uniform vec4 offset" .. i .. ";\n" end
    ps = ps .. "void main(void)\n{\n    vec2 tc = gl_TexCoord[0].xy;\n"
    ps = ps .. "    vec4 sum = weights.x*" .. fetch .. "(tex0, tc);\n"
    for i = 1, radius do
        local off
        if i <= 3 then off = string.format(axis, steps[i])
        else off = "offset" .. i .. ".xy" end
        ps = ps .. string.format("    sum += %s*(%s(tex0, tc + %s) + %s(tex0, tc - %s));\n",
                                 weights[i], fetch, off, fetch, off)
    end
    ps = ps .. "    gl_FragColor = sum;\n}\n"
    local vs = [[
uniform vec4 offsets;
varying vec4 blurofs;
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    blurofs = offsets;
}
]]
    glsl("blur" .. pass .. radius .. (rect and "rect" or ""), vs, ps)
end

for radius = 1, 7 do
    for _, pass in ipairs({ "x", "y" }) do
        blurshader(pass, radius, false)
        blurshader(pass, radius, true)
    end
end

-- ---------------------------------------------------------------------------
-- Movie capture from rectangle textures, texture coordinates in pixels. The
-- frame is read back as BGRA bytes, so blue is the first byte of a pixel.

local movievs = [[
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
]]

local movieheader = [[
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect tex0;
float luma(vec3 c) { return dot(c, vec3(0.256816, 0.504150, 0.097900)) + 0.062745; }
float chromau(vec3 c) { return dot(c, vec3(-0.148438, -0.291016, 0.439453)) + 0.501961; }
float chromav(vec3 c) { return dot(c, vec3(0.439453, -0.367676, -0.071289)) + 0.501961; }
]]

glsl("moviergb", movievs, movieheader .. [[
void main(void)
{
    gl_FragColor = texture2DRect(tex0, gl_TexCoord[0].xy);
}
]])

-- Y, U and V in the first three bytes of each pixel.
glsl("movieyuv", movievs, movieheader .. [[
void main(void)
{
    vec3 c = texture2DRect(tex0, gl_TexCoord[0].xy).rgb;
    gl_FragColor = vec4(chromav(c), chromau(c), luma(c), 1.0);
}
]])

-- Four horizontally adjacent Y samples in one pixel.
glsl("moviey", movievs, movieheader .. [[
void main(void)
{
    vec2 tc = gl_TexCoord[0].xy;
    gl_FragColor.b = luma(texture2DRect(tex0, tc + vec2(-1.5, 0.0)).rgb);
    gl_FragColor.g = luma(texture2DRect(tex0, tc + vec2(-0.5, 0.0)).rgb);
    gl_FragColor.r = luma(texture2DRect(tex0, tc + vec2(0.5, 0.0)).rgb);
    gl_FragColor.a = luma(texture2DRect(tex0, tc + vec2(1.5, 0.0)).rgb);
}
]])

-- One chroma plane each: four 2x2 blocks (each fetched at its centre, which
-- averages it) in one pixel, at half the height.
local function chromashader(name, fn)
    glsl(name, movievs, movieheader .. [[
void main(void)
{
    vec2 tc = gl_TexCoord[0].xy;
    gl_FragColor.b = ]] .. fn .. [[(texture2DRect(tex0, tc + vec2(-3.0, 0.0)).rgb);
    gl_FragColor.g = ]] .. fn .. [[(texture2DRect(tex0, tc + vec2(-1.0, 0.0)).rgb);
    gl_FragColor.r = ]] .. fn .. [[(texture2DRect(tex0, tc + vec2(1.0, 0.0)).rgb);
    gl_FragColor.a = ]] .. fn .. [[(texture2DRect(tex0, tc + vec2(3.0, 0.0)).rgb);
}
]])
end

chromashader("movieu", "chromau")
chromashader("moviev", "chromav")

-- ---------------------------------------------------------------------------
-- Model shaders: a skin's texture lit by the draw's light colour (gl_Color,
-- its alpha the opacity) and direction "lightdir" in the part's space,
-- shaded by "lightscale" (dot weight, base, bias), with specular and glow
-- from the masks texture (tex1: red specular, green glow, blue reflection)
-- as "maskscale" gives them, texture scrolling by "texscroll", a normal map
-- (tex3) with the tangent in attribute 1, and an environment cube map
-- (tex2) through the part-to-world matrix in texture matrix 2, scaled by
-- "envmapscale". Each is defined on its first use; its variants skin the
-- vertices in the shader: row 0 with 3x4 bone matrices, row 1 with dual
-- quaternions, column w-1 for w weights a vertex (weights in attribute 6,
-- bone offsets into "animdata" in attribute 7).

modelshader = {}

local function bonearray()
    local budget = math.min((CAPI.getvar("maxvsuniforms") or 0) - (CAPI.getvar("reservevpparams") or 0), 256) - 10
    return budget
end

-- The skinning code of a variant: opos and onorm (and otangent) from the
-- vertex attributes.
local function skincode(skin, opts)
    if not skin then
        local s = "    vec4 opos = gl_Vertex;\n    vec3 onorm = gl_Normal;\n"
        if opts.bump then s = s .. "    vec3 otangent = vtangent.xyz;\n" end
        return "", s
    end
    local decl = "#pragma DROVIK2_uniform animdata\n#pragma DROVIK2_attrib vweights 6\n#pragma DROVIK2_attrib vbones 7\n" ..
                 "uniform vec4 animdata[" .. bonearray() .. "];\nattribute vec4 vweights, vbones;\n"
    local comps = { "x", "y", "z", "w" }
    local s = ""
    if skin.kind == "mat" then
        for r = 0, 2 do
            local sum = {}
            for k = 1, skin.weights do
                sum[k] = "animdata[int(vbones." .. comps[k] .. ") + " .. r .. "]*vweights." .. comps[k]
            end
            s = s .. "    vec4 m" .. r .. " = " .. table.concat(sum, " + ") .. ";\n"
        end
        s = s .. "    vec4 opos = vec4(dot(m0, gl_Vertex), dot(m1, gl_Vertex), dot(m2, gl_Vertex), gl_Vertex.w);\n" ..
                 "    vec3 onorm = vec3(dot(m0.xyz, gl_Normal), dot(m1.xyz, gl_Normal), dot(m2.xyz, gl_Normal));\n"
        if opts.bump then
            s = s .. "    vec3 otangent = vec3(dot(m0.xyz, vtangent.xyz), dot(m1.xyz, vtangent.xyz), dot(m2.xyz, vtangent.xyz));\n"
        end
    else
        local real, dual = {}, {}
        for k = 1, skin.weights do
            real[k] = "animdata[int(vbones." .. comps[k] .. ")]*vweights." .. comps[k]
            dual[k] = "animdata[int(vbones." .. comps[k] .. ") + 1]*vweights." .. comps[k]
        end
        s = s .. "    vec4 dqreal = " .. table.concat(real, " + ") .. ";\n" ..
                 "    vec4 dqdual = " .. table.concat(dual, " + ") .. ";\n" ..
                 "    float dqlen = length(dqreal);\n    dqreal /= dqlen;\n    dqdual /= dqlen;\n" ..
                 "    vec4 opos = vec4(gl_Vertex.xyz + 2.0*cross(dqreal.xyz, cross(dqreal.xyz, gl_Vertex.xyz) + dqreal.w*gl_Vertex.xyz + dqdual.xyz)" ..
                 " + 2.0*(dqreal.w*dqdual.xyz - dqdual.w*dqreal.xyz), gl_Vertex.w);\n" ..
                 "    vec3 onorm = gl_Normal + 2.0*cross(dqreal.xyz, cross(dqreal.xyz, gl_Normal) + dqreal.w*gl_Normal);\n"
        if opts.bump then
            s = s .. "    vec3 otangent = vtangent.xyz + 2.0*cross(dqreal.xyz, cross(dqreal.xyz, vtangent.xyz) + dqreal.w*vtangent.xyz);\n"
        end
    end
    return decl, s
end

local function modelvs(opts, skin)
    local decl, body = skincode(skin, opts)
    decl = decl .. "uniform vec4 lightdir, camera, texscroll;\nvarying vec3 nvec, lvec, cvec;\n"
    if opts.bump then decl = decl .. "#pragma DROVIK2_attrib vtangent 1\nattribute vec4 vtangent;\nvarying vec3 tvec, bvec;\n" end
    if opts.env then decl = decl .. "varying vec3 rvec;\n" end
    body = body .. [[
    gl_Position = gl_ModelViewProjectionMatrix * opos;
    gl_TexCoord[0].xy = gl_MultiTexCoord0.xy + texscroll.yz;
    gl_FrontColor = gl_Color;
    nvec = onorm;
    lvec = lightdir.xyz;
    cvec = camera.xyz - opos.xyz;
]]
    if opts.bump then body = body .. "    tvec = otangent;\n    bvec = cross(onorm, otangent)*vtangent.w;\n" end
    if opts.env then body = body .. "    rvec = mat3(gl_TextureMatrix[2]) * reflect(-(camera.xyz - opos.xyz), onorm);\n" end
    return decl .. "#pragma DROVIK2_fog opos\nvoid main(void)\n{\n" .. body .. "}\n"
end

-- With glare, the glare scene's colour instead: only the specular
-- highlight (scaled by the skin's specglare, maskscale.z / 16) and the glow
-- mask (glowglare, maskscale.w / 4); the rest is black and hides the glare
-- behind the model.
local function modelps(opts, glare)
    local decl = "uniform sampler2D tex0;\nuniform vec4 lightscale, maskscale;\nvarying vec3 nvec, lvec, cvec;\n"
    local body = "    vec4 diffuse = texture2D(tex0, gl_TexCoord[0].xy);\n"
    if opts.bump then
        decl = decl .. "uniform sampler2D tex3;\nvarying vec3 tvec, bvec;\n"
        body = body .. "    vec3 bump = 2.0*texture2D(tex3, gl_TexCoord[0].xy).rgb - 1.0;\n" ..
                       "    vec3 n = normalize(bump.x*normalize(tvec) + bump.y*normalize(bvec) + bump.z*normalize(nvec));\n"
    else
        body = body .. "    vec3 n = normalize(nvec);\n"
    end
    body = body .. "    vec3 l = normalize(lvec);\n"
    if glare then
        body = body .. "    vec3 color = vec3(0.0);\n"
    else
        body = body .. "    float shade = dot(n, l)*lightscale.x + lightscale.y + lightscale.z;\n" ..
                       "    vec3 color = diffuse.rgb*gl_Color.rgb*shade;\n"
    end
    if opts.masks then
        decl = decl .. "uniform sampler2D tex1;\n"
        body = body .. "    vec3 masks = texture2D(tex1, gl_TexCoord[0].xy).rgb;\n"
    else
        body = body .. "    vec3 masks = vec3(1.0, 0.0, 1.0);\n"
    end
    if opts.specular then
        local exponent, scale = "maskscale.z", ""
        if glare then exponent, scale = "16.0", "*maskscale.z*(1.0/16.0)" end
        body = body .. "    vec3 h = normalize(l + normalize(cvec));\n" ..
                       "    color += gl_Color.rgb*masks.r*maskscale.x*pow(clamp(dot(n, h), 0.0, 1.0), " .. exponent .. ")" .. scale .. ";\n"
    end
    if opts.masks then
        body = body .. "    color += diffuse.rgb*masks.g*maskscale.y" .. (glare and "*maskscale.w*0.25" or "") .. ";\n"
    end
    if opts.env and not glare then
        decl = decl .. "uniform samplerCube tex2;\nuniform vec4 envmapscale;\nvarying vec3 rvec;\n"
        body = body .. "    float reflectance = (envmapscale.y + envmapscale.x*clamp(dot(n, normalize(cvec)), 0.0, 1.0))*masks.b;\n" ..
                       "    color = mix(color, textureCube(tex2, rvec).rgb, reflectance);\n"
    end
    return decl .. "void main(void)\n{\n" .. body .. "    gl_FragColor = vec4(color, diffuse.a*gl_Color.a);\n}\n"
end

-- The shaders of the depth-only and shadow passes: position only.
local function plainmodelvs(skin)
    local decl, body = skincode(skin, {})
    return decl .. "#pragma DROVIK2_fog opos\nvoid main(void)\n{\n" .. body ..
           "    gl_Position = gl_ModelViewProjectionMatrix * opos;\n    gl_FrontColor = gl_Color;\n}\n"
end

modelshader.kinds = {
    stdmodel = { specular = true },
    nospecmodel = {},
    masksmodel = { masks = true, specular = true },
    masksnospecmodel = { masks = true },
    envmapmodel = { masks = true, specular = true, env = true },
    envmapnospecmodel = { masks = true, env = true },
    bumpmodel = { bump = true, specular = true },
    bumpnospecmodel = { bump = true },
    bumpmasksmodel = { bump = true, masks = true, specular = true },
    bumpmasksnospecmodel = { bump = true, masks = true },
    bumpenvmapmodel = { bump = true, masks = true, specular = true, env = true },
    bumpenvmapnospecmodel = { bump = true, masks = true, env = true },
}

local plainps = { notexturemodel = "void main(void) { gl_FragColor = gl_Color; }\n" }

local function skinvariants(name, vsof, ps)
    if bonearray() <= 0 then return end
    for row, kind in ipairs({ "mat", "dq" }) do
        for w = 1, 4 do
            CAPI.variantshader(SHADER_GLSLANG, name, row - 1, vsof({ kind = kind, weights = w }), ps)
        end
    end
end

-- The shadow map's caster keeps its depth as the receivers' texture matrix
-- gives it (1 - z), a 1 that marks the texel as covered, and the model's
-- opacity ("shadowintensity", vertex 1) as its coverage, which blurring
-- turns into soft edges; skinned models are skinned for it as for the
-- view. No fog: the depth must stay as it is.
local function castervs(skin)
    local decl, body = skincode(skin, {})
    return decl .. "varying float depth;\nvoid main(void)\n{\n" .. body ..
           "    gl_Position = gl_ModelViewProjectionMatrix * opos;\n    depth = 1.0 - gl_Position.z;\n}\n"
end
local casterps = "uniform vec4 shadowintensity;\nvarying float depth;\n" ..
                 "void main(void) { gl_FragColor = vec4(depth, 1.0, 0.0, shadowintensity.x); }\n"
glsl("shadowmapcaster", castervs(), casterps)
skinvariants("shadowmapcaster", castervs, casterps)

-- The glare scene's variants: row 2 the unskinned one, then matrix
-- skinning by weight count; row 3 dual quaternions by weight count.
local function glarevariants(name, opts)
    local ps = modelps(opts, true)
    CAPI.variantshader(SHADER_GLSLANG, name, 2, modelvs(opts), ps)
    if bonearray() <= 0 then return end
    for row, kind in ipairs({ "mat", "dq" }) do
        for w = 1, 4 do
            CAPI.variantshader(SHADER_GLSLANG, name, row + 1, modelvs(opts, { kind = kind, weights = w }), ps)
        end
    end
end

function modelshader.define(name)
    local opts = modelshader.kinds[name]
    if opts then
        local ps = modelps(opts)
        glsl(name, modelvs(opts), ps)
        skinvariants(name, function(skin) return modelvs(opts, skin) end, ps)
        glarevariants(name, opts)
        return
    end
    local ps = plainps[name]
    if not ps then return end
    glsl(name, plainmodelvs(), ps)
    skinvariants(name, plainmodelvs, ps)
end

for name in pairs(modelshader.kinds) do
    CAPI.defershader(SHADER_GLSLANG, name, "modelshader.define('" .. name .. "')")
end
for name in pairs(plainps) do
    CAPI.defershader(SHADER_GLSLANG, name, "modelshader.define('" .. name .. "')")
end
dofile("data/shaders/envmaps.lua")
dofile("data/shaders/renderpasses.lua")
dofile("data/shaders/explosion.lua")
dofile("data/shaders/decals.lua")
dofile("data/shaders/watereffects.lua")
