-- The decals' own shaders (shader path). The overbright decal is blended
-- as twice the product of its colour and the scene's, so its grey 0.5 leaves
-- the scene as it was: as it fades it goes from the texture to the vertex
-- grey by the vertex alpha. The saturated decal is twice its texture by its
-- colour.
local SHADER_GLSLANG = 4

local decalvs = [[
#pragma DROVIK2_fog
void main(void)
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
}
]]

CAPI.shader(SHADER_GLSLANG, "overbrightdecal", decalvs, [[
uniform sampler2D tex0;
void main(void)
{
    vec4 t = texture2D(tex0, gl_TexCoord[0].xy);
    gl_FragColor = mix(gl_Color, t, gl_Color.a);
}
]])

CAPI.shader(SHADER_GLSLANG, "saturatedecal", decalvs, [[
uniform sampler2D tex0;
void main(void)
{
    gl_FragColor = gl_Color * texture2D(tex0, gl_TexCoord[0].xy) * 2.0;
}
]])
