-- Explosions on the shader path. "explosion3d" draws the sphere: the fire
-- texture (unit 0) runs over the sphere's own coordinates and scrolls, the
-- rim fade (unit 1, alpha only) is laid across the ball facing the camera
-- by the texture-generation planes "texgenS" and "texgenT". "explosion2d"
-- draws the camera-facing hemisphere, whose coordinates come from its
-- position and whose surface wobbles. The engine sets, per ball, "center"
-- (its middle) and "animstate" (life share, radius, growth, time in ms).
--
-- Each comes plain, for the glare pass (scaled by "colorscale"), and soft:
-- faded where the ball cuts into the scene by the depth-effect texture on
-- unit 2, a 2-D or rectangle texture read through "depthfxview", holding
-- depth in one 16-bit channel or spread over 8-bit ones ("depthfxparams":
-- 1/blend, offset, 16-bit scale, least fade; "depthfxselect": the 8-bit
-- channel weights), as the soft particles read it.

local SHADER_GLSLANG = 4

local sphereshape = [[
    vec4 pos = gl_Vertex;
    gl_Position = ftransform();
    gl_TexCoord[0].xy = gl_MultiTexCoord0.xy * vec2(3.0, 1.5) + 0.0004 * animstate.w;
    gl_TexCoord[1].xy = vec2(dot(gl_Vertex, texgenS), dot(gl_Vertex, texgenT));
]]

local hemishape = [[
    float w = fract(dot(gl_Vertex.xyz, vec3(13.0, 2.3, 7.1)) + 0.002 * animstate.w);
    vec4 pos = vec4(gl_Vertex.xyz * (1.0 + abs(w - 0.5) * 0.5), 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * pos;
    gl_TexCoord[0].xy = 0.5 * gl_Vertex.xy + 0.0004 * animstate.w;
    gl_TexCoord[1].xy = 0.5 * gl_Vertex.xy + 0.5;
]]

-- kind: "" plain, "glare", or the soft ones' "soft", "soft8", "softrect",
-- "soft8rect".
local function vertexshader(shape, kind)
    local soft = kind:find("soft") ~= nil
    local vs = "#pragma DROVIK2_fog\nuniform vec4 center, animstate, texgenS, texgenT;\n"
    if kind == "glare" then vs = vs .. "uniform vec4 colorscale;\n" end
    if soft then vs = vs .. "uniform vec4 depthfxparams, depthfxview;\nvarying float surfacedepth;\nvarying vec4 depthproj;\n" end
    vs = vs .. "void main(void)\n{\n" .. shape
    if kind == "glare" then
        vs = vs .. "    gl_FrontColor = vec4(gl_Color.rgb * colorscale.rgb, gl_Color.a);\n"
    else
        vs = vs .. "    gl_FrontColor = gl_Color;\n"
    end
    if soft then
        vs = vs .. [[
    surfacedepth = -(gl_ModelViewMatrix * pos).z * depthfxparams.x + depthfxparams.y;
    depthproj = vec4((gl_Position.xy + gl_Position.w) * depthfxview.xy, 0.0, gl_Position.w);
]]
    end
    return vs .. "}\n"
end

local function pixelshader(kind)
    local soft = kind:find("soft") ~= nil
    local rect = kind:find("rect") ~= nil
    local ps = "uniform sampler2D tex0, tex1;\n"
    if soft then
        if rect then
            ps = "#extension GL_ARB_texture_rectangle : enable\n" .. ps .. "uniform sampler2DRect tex2;\n"
        else
            ps = ps .. "uniform sampler2D tex2;\n"
        end
        ps = ps .. "uniform vec4 depthfxparams, depthfxselect;\nvarying float surfacedepth;\nvarying vec4 depthproj;\n"
    end
    ps = ps .. [[
void main(void)
{
    vec4 fire = texture2D(tex0, gl_TexCoord[0].xy);
    float fade = texture2D(tex1, gl_TexCoord[1].xy).a * 4.0;
    vec4 colour = vec4(gl_Color.rgb * fire.rgb, gl_Color.a) * fade;
]]
    if soft then
        local fetch = rect and "texture2DRectProj(tex2, depthproj)" or "texture2DProj(tex2, depthproj)"
        local scene = kind:find("8") and ("dot(" .. fetch .. ", depthfxselect)") or (fetch .. ".r * depthfxparams.z")
        ps = ps .. "    colour.a *= clamp(" .. scene .. " - surfacedepth, depthfxparams.w, 1.0);\n"
    end
    return ps .. "    gl_FragColor = colour;\n}\n"
end

for _, dims in ipairs({ { "2d", hemishape }, { "3d", sphereshape } }) do
    for _, kind in ipairs({ "", "glare", "soft", "soft8", "softrect", "soft8rect" }) do
        CAPI.shader(SHADER_GLSLANG, "explosion" .. dims[1] .. kind, vertexshader(dims[2], kind), pixelshader(kind))
    end
end
