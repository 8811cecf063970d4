// Source generation: the shader definitions rewrite their sources at the
// pragma lines before compiling, declaring parameters, adding fog and
// deriving whole variants (water fade, shadow map, dynamic lights). The text
// functions here need no GL; the variant makers hand their output to
// newshader.
#include "cube.h"
#include "glcaps.h"
#include "lighting.h"
#include "shader.h"
#include "vslot.h"


namespace
{
    // A growing source text.
    struct source
    {
        // Held by reference and owned by the caller, so the text outlives this object. A source
        // must not outlive its buffer.
        vector<char> &buf;
        // Construction empties the buffer, so a second source made on the same vector would
        // discard what the first one wrote.
        explicit source(vector<char> &buf) : buf(buf) { buf.setsize(0); }
        source &add(const char *s) { buf.put(s, strlen(s)); return *this; }
        source &add(const char *s, const char *end) { buf.put(s, int(end - s)); return *this; }
        source &addf(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
        {
            defvformatstring(text, fmt, fmt);
            return add(text);
        }
        // The add calls copy characters without a terminator, so the buffer is a valid C string
        // only after this. It comes last, as text added later would lie behind the zero.
        void finish() { buf.add('\0'); }
    };

    // Just past the first line feed after the pragma, or the end of the text.
    const char *pragmalineend(const char *pragma)
    {
        const char *lf = strchr(pragma, '\n');
        return lf ? lf + 1 : pragma + strlen(pragma);
    }

    // The main line, or the start when the pragma lies before it (or there
    // is none): where the generated declarations go.
    const char *insertionpoint(const char *s, const char *pragmaend)
    {
        const char *main = findglslmain(s);
        return main && pragmaend >= main ? main : s;
    }

    // The word that follows a pragma, read the way sscanf's %s reads it.
    bool pragmaword(const char *s, const char *pragma, string &word)
    {
        const char *at = strstr(s, pragma);
        if(!at) return false;
        // The doubled percent sign leaves a width in the final format: a MAXSTRLEN of 260 gives
        // %259s, which leaves one byte of word for the terminator.
        defformatstring(format)("%s %%%ds", pragma, MAXSTRLEN - 1);
        return sscanf(at, format, word) == 1;
    }

    // The set is fixed, so unlike isspace the result does not depend on the locale, and a negative
    // char is a valid argument.
    bool isspacechar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

    // The expression of a fog pragma: after the pragma's word, to the line end.
    void fogargument(const char *pragma, string &arg)
    {
        const char *s = pragma + strlen("#pragma DROVIK2_fog");
        while(*s && !isspacechar(*s)) s++;
        while(*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f') s++;
        const char *end = s;
        while(*end && *end != '\r' && *end != '\n') end++;
        // The size counts the terminator, hence the + 1. As arg is a reference to the array,
        // sizeof gives its full size, and a longer expression is cut there.
        copystring(arg, s, min(size_t(end - s) + 1, sizeof(arg)));
    }

    // Also a prefix of the rgba form, so one strstr finds both.
    const char *const FOGPRAGMA = "#pragma DROVIK2_fog";
    const char *const WATERPRAGMA = "#pragma DROVIK2_water";
    const char *const SHADOWMAPPRAGMA = "#pragma DROVIK2_shadowmap";
    const char *const DYNLIGHTPRAGMA = "#pragma DROVIK2_dynlight";
    const char *const VARIANTPRAGMA = "#pragma DROVIK2_variant";
}

const char *findglslmain(const char *s)
{
    // Finds the first "main" anywhere in the text, even within a longer word or a comment, then
    // walks back to just past the previous line break or semicolon. For "varying vec2 t; void
    // main(void)" the result starts right after the semicolon, so the return type stays with the
    // function.
    const char *main = strstr(s, "main");
    if(!main) return nullptr;
    for(; main >= s; main--) if(*main == '\n' || *main == '\r' || *main == ';') return main + 1;
    return s;
}

// Declares each parameter as a vec4 in both stages, just ahead of main. Both buffers stay empty
// when there are no parameters or when either stage has no main, so an empty buffer means that
// nothing was generated.
void genuniformdefs(vector<char> &vsbuf, vector<char> &psbuf, const char *vs, const char *ps,
                    const vector<ShaderParam> &params)
{
    vsbuf.setsize(0);
    psbuf.setsize(0);
    if(params.empty()) return;
    const char *vsmain = findglslmain(vs), *psmain = findglslmain(ps);
    if(!vsmain || !psmain) return;
    source v(vsbuf), p(psbuf);
    v.add(vs, vsmain);
    p.add(ps, psmain);
    loopv(params)
    {
        v.addf("\nuniform vec4 %s;\n", params[i].name ? params[i].name : "");
        p.addf("\nuniform vec4 %s;\n", params[i].name ? params[i].name : "");
    }
    v.add(vsmain).finish();
    p.add(psmain).finish();
}

void genfogshader(vector<char> &vsbuf, vector<char> &psbuf, const char *vs, const char *ps)
{
    vsbuf.setsize(0);
    psbuf.setsize(0);
    const char *vspragma = strstr(vs, FOGPRAGMA), *pspragma = strstr(ps, FOGPRAGMA);
    if(!vspragma && !pspragma) return;
    // The last closing brace is taken for the end of main, so the fog code runs after the shader's
    // own statements. Main therefore has to be the last braced block of the source.
    const char *vsend = strrchr(vs, '}');
    if(vsend)
    {
        string arg = "";
        if(vspragma) fogargument(vspragma, arg);
        source v(vsbuf);
        // The third column of the transposed matrix is the third row of the modelview matrix, so
        // the dot product is the eye-space z. The eye looks along negative z, and the minus sign
        // turns a z of -100 into a fog distance of 100. The define needs a line of its own, hence
        // the line feeds around it.
        v.add(vs, vsend).add("\n#define FOG_COORD ").add(arg[0] ? arg : "gl_Vertex")
         .add("\ngl_FogFragCoord = -dot((FOG_COORD), gl_ModelViewMatrixTranspose[2]);\n").add(vsend).finish();
    }
    const char *psend = strrchr(ps, '}');
    if(psend)
    {
        string arg = "";
        bool rgba = false;
        if(pspragma)
        {
            rgba = !strncmp(pspragma + strlen(FOGPRAGMA), "rgba", 4);
            fogargument(pspragma, arg);
        }
        source p(psbuf);
        p.add(ps, psend).add("\n#define FOG_COLOR ").add(arg[0] ? arg : "gl_Fog.color");
        // The factor is the share of the shader's own colour that remains. With fog from 100 to
        // 300 the scale is 1/200, so a coordinate of 200 gives (300 - 200) / 200 = 0.5, and
        // anything beyond 300 is pure fog colour.
        p.add(rgba ? "\ngl_FragColor = mix((FOG_COLOR), gl_FragColor, clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0));\n"
                   : "\ngl_FragColor.rgb = mix((FOG_COLOR).rgb, gl_FragColor.rgb, clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0));\n");
        p.add(psend).finish();
    }
}

// Inserts text at the end of the pragma line, then the declarations at the
// main line of the result (its start without one).
static void insertwater(vector<char> &buf, const char *s, const char *pragma, const char *line)
{
    // Two passes are needed: the statement goes in first, and main is then searched for in the new
    // text, because pointers into the old source mean nothing there.
    vector<char> inserted;
    const char *end = pragmalineend(strstr(s, pragma));
    source(inserted).add(s, end).add(line).add(end).finish();
    const char *text = inserted.getbuf(), *main = findglslmain(text);
    if(!main) main = text;
    source(buf).add(text, main).add("uniform vec4 waterfadeparams; varying float waterfade;\n").add(main).finish();
}

bool genwatersource(vector<char> &vsw, vector<char> &psw, const char *vs, const char *ps)
{
    vsw.setsize(0);
    psw.setsize(0);
    if(!strstr(vs, WATERPRAGMA) || !strstr(ps, WATERPRAGMA)) return false;
    // The fade is linear in the vertex height: with x = 0.5 and y = 1, a vertex at z = -1 gets
    // 0.5, which the fragment stage writes as alpha.
    insertwater(vsw, vs, WATERPRAGMA, "waterfade = gl_Vertex.z*waterfadeparams.x + waterfadeparams.y;\n");
    insertwater(psw, ps, WATERPRAGMA, "gl_FragColor.a = waterfade;\n");
    return true;
}

bool genshadowmapsource(vector<char> &vssm, vector<char> &pssm, const char *vs, const char *ps,
                        bool smoothpeel, bool fbo)
{
    vssm.setsize(0);
    pssm.setsize(0);
    string target;
    const char *vspragma = strstr(vs, SHADOWMAPPRAGMA);
    if(!vspragma || !pragmaword(ps, SHADOWMAPPRAGMA, target)) return false;
    const char *V = pragmalineend(vspragma), *P = pragmalineend(strstr(ps, SHADOWMAPPRAGMA));
    const char *vsins = insertionpoint(vs, V), *psins = insertionpoint(ps, P);
    // The coordinate comes from texture matrix 2, so that matrix has to hold the shadow map
    // transform whenever such a variant draws.
    source(vssm).add(vs, vsins).add("varying vec3 shadowmaptc;\n").add(vsins, V)
        .add("shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\n").add(V).finish();
    source p(pssm);
    p.add(ps, psins).add("varying vec3 shadowmaptc;\n").add("uniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\n")
     .add(psins, P);
    // Both forms scale the fragment depth by y and shade it between z and x. With y = 1, x = 0.8
    // and z = 0.2, a depth of 0.5 gets the full w and 0.9 gets none. The smooth form fades out
    // below z instead of cutting off: a depth of 0.15 loses 8 * 0.05 = 0.4 of the shade.
    if(smoothpeel)
        p.add("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nvec2 smdiff = clamp(smvals.xz - shadowmaptc.zz*smvals.y, 0.0, 1.0);\nfloat shadowed = clamp((smdiff.x > 0.0 ? smvals.w : 0.0) - 8.0*smdiff.y, 0.0, 1.0);\n");
    else
        p.add("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\nfloat smtest = shadowmaptc.z*smvals.y;\nfloat shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n");
    // Only the part above the ambient colour is removed. A channel of 0.9 with ambient 0.3 drops
    // to 0.3 in full shadow, and a channel already below ambient is unchanged.
    p.addf("%s.rgb -= shadowed*clamp(%s.rgb - shadowmapambient.rgb, 0.0, 1.0);\n", target, target);
    p.add(P).finish();
    // Without framebuffer objects the shade amount is read from y instead of w. Replacing one
    // letter in place keeps the length, so the buffer and its terminator stay valid.
    if(!fbo)
        for(char *s = pssm.getbuf(); (s = strstr(s, "smvals.w")); s += strlen("smvals.w")) s[strlen("smvals.w") - 1] = 'y';
    return true;
}

// The first L lights get a position uniform and a varying of their own, and the rest get an offset
// uniform in the fragment stage. For k = 3 and L = 1 the vertex stage declares dynlight0pos, and
// the fragment stage declares dynlight1offset, dynlight2offset and three colours. L must be at
// least 1, since the offsets build on dynlight0dir.
bool gendynlightsource(vector<char> &vsdl, vector<char> &psdl, const char *vs, const char *ps, int k,
                       int varyinglights)
{
    vsdl.setsize(0);
    psdl.setsize(0);
    string target;
    const char *vspragma = strstr(vs, DYNLIGHTPRAGMA);
    if(!vspragma || !pragmaword(ps, DYNLIGHTPRAGMA, target)) return false;
    const int L = varyinglights;
    const char *V = pragmalineend(vspragma), *P = pragmalineend(strstr(ps, DYNLIGHTPRAGMA));
    const char *vsins = insertionpoint(vs, V), *psins = insertionpoint(ps, P);
    source v(vsdl), p(psdl);
    v.add(vs, vsins);
    p.add(ps, psins);
    // The pieces join into one declaration, such as "uniform vec4 dynlight0pos, dynlight1pos;". It
    // closes at the last light or the last varying, whichever comes first.
    for(int i = 0; i < k && i < L; i++)
        v.addf("%sdynlight%d%s%s", !i ? "uniform vec4 " : " ", i, "pos", i == k - 1 || i + 1 == L ? ";\n" : ",");
    for(int i = L; i < k; i++)
        p.addf("%sdynlight%d%s%s", i == L ? "uniform vec4 " : " ", i, "offset", i == k - 1 ? ";\n" : ",");
    loopi(k) p.addf("%sdynlight%dcolor%s", !i ? "uniform vec4 " : " ", i, i == k - 1 ? ";\n" : ",");
    for(int i = 0; i < k && i < L; i++)
    {
        // The same string goes to both stages, because a varying has to be declared alike on both
        // sides to link.
        defformatstring(dir)("%sdynlight%ddir%s", !i ? "varying vec3 " : " ", i, i == k - 1 || i + 1 == L ? ";\n" : ",");
        v.add(dir);
        p.add(dir);
    }
    v.add(vsins, V);
    p.add(psins, P);
    loopi(k)
    {
        // Scale and shift put the vertex in units of the light's reach. With w = 0.1 and xyz =
        // (-1, 0, 0), a vertex at x = 15 gives 0.5. The map is linear, so another light's vector
        // follows from dynlight0dir by a further scale and shift.
        if(i < L) v.addf("dynlight%ddir = gl_Vertex.xyz*dynlight%dpos.w + dynlight%dpos.xyz;\n", i, i, i);
        else p.addf("vec3 dynlight%ddir = dynlight0dir*dynlight%doffset.w + dynlight%doffset.xyz;\n", i, i, i);
        // Brightness falls with the squared distance: a vector of length 0.5 leaves 1 - 0.25 =
        // 0.75 of the colour, and length 1 or more leaves nothing.
        p.addf("%s.rgb += dynlight%dcolor.rgb * (1.0 - clamp(dot(dynlight%ddir, dynlight%ddir), 0.0, 1.0));\n", target, i, i, i);
    }
    v.add(V).finish();
    p.add(P).finish();
    return true;
}

bool genvariantsource(vector<char> &buf, const char *s)
{
    buf.setsize(0);
    if(!strstr(s, VARIANTPRAGMA)) return false;
    source(buf).add(s).finish();
    const int len = int(strlen(VARIANTPRAGMA));
    for(char *at = buf.getbuf(); (at = strstr(at, VARIANTPRAGMA)); )
    {
        memset(at, ' ', len);
        at += len;
        if(strncmp(at, "override", 8)) continue;
        memset(at, ' ', 8);
        at += 8;
        while(*at && *at != '\r' && *at != '\n') at++;
        while(*at == '\r' || *at == '\n') *at++ = ' ';
    }
    return true;
}

void readattribpragmas(const char *vs, vector<AttribLoc> &attribs)
{
    const char *pragma = "#pragma DROVIK2_attrib";
    for(const char *at = vs; (at = strstr(at, pragma)); at += strlen(pragma))
    {
        string name;
        int loc = -1;
        // Both name and location are required, and an incomplete line is skipped. The width 259
        // leaves room for the terminator in a string.
        if(sscanf(at, "#pragma DROVIK2_attrib %259s %d", name, &loc) != 2) continue;
        AttribLoc &a = attribs.add();
        // The name is looked up through getshaderparamname instead of keeping the local buffer,
        // which is gone after this pass.
        a.name = getshaderparamname(name);
        a.loc = loc;
    }
}

void readuniformpragmas(const char *vs, vector<UniformLoc> &uniforms)
{
    const char *pragma = "#pragma DROVIK2_uniform";
    for(const char *at = vs; (at = strstr(at, pragma)); at += strlen(pragma))
    {
        string name, blockname;
        int binding = -1, stride = 0;
        // Name, block and binding make a block uniform, with the stride optional. Fewer fields
        // make a plain uniform. That includes a count of 2, since %s skips line breaks and may
        // have picked up the first word of the next line.
        int n = sscanf(at, "#pragma DROVIK2_uniform %259s %259s %d %d", name, blockname, &binding, &stride);
        if(n >= 3) uniforms.add(UniformLoc(getshaderparamname(name), getshaderparamname(blockname), binding, n >= 4 ? stride : 0));
        else if(n >= 1) uniforms.add(UniformLoc(getshaderparamname(name)));
    }
}

// ---------------------------------------------------------------------------
// Variant makers

bool genwatervariant(Shader &s, const char *sname, const char *vs, const char *ps, int row)
{
    vector<char> vsw, psw;
    if(!genwatersource(vsw, psw, vs, ps)) return false;
    defformatstring(name)("<water>%s", sname);
    return newshader(s.type, name, vsw.getbuf(), psw.getbuf(), &s, row) != nullptr;
}

// Varyings run short below 48 floats: then only one light passes through
// them and the others are offsets from it.
static int varyinglights()
{
    return maxvaryings < 48 || minimizedynlighttcusage ? 1 : MAXDYNLIGHTS;
}

void gendynlightvariant(Shader &s, const char *sname, const char *vs, const char *ps, int row)
{
    for(int k = 1; k <= MAXDYNLIGHTS; k++)
    {
        vector<char> vsdl, psdl;
        if(!gendynlightsource(vsdl, psdl, vs, ps, k, varyinglights())) return;
        defformatstring(name)("<dynlight %d>%s", k, sname);
        Shader *variant = newshader(s.type, name, vsdl.getbuf(), psdl.getbuf(), &s, row);
        if(!variant) return;
        // The water version starts from the text that already has the lights, so it carries both
        // changes, as does its name: "<water><dynlight 2>" and then sname. It goes two rows
        // further down, if the table has such a row.
        if(row + 2 < MAXVARIANTROWS) genwatervariant(s, name, vsdl.getbuf(), psdl.getbuf(), row + 2);
    }
}

void genshadowmapvariant(Shader &s, const char *sname, const char *vs, const char *ps, int row)
{
    vector<char> vssm, pssm;
    // The peel setting and the framebuffer support are baked into the text here, so a later change
    // reaches only variants generated after it.
    if(!genshadowmapsource(vssm, pssm, vs, ps, smoothshadowmappeel != 0, hasFBO)) return;
    defformatstring(name)("<shadowmap>%s", sname);
    if(!newshader(s.type, name, vssm.getbuf(), pssm.getbuf(), &s, row)) return;
    genwatervariant(s, name, vssm.getbuf(), pssm.getbuf(), row + 2);
    // The lights are added to the shadowed text, not to the plain one. Checking the plain source
    // is enough, because the shadow map step only inserts text.
    if(strstr(vs, DYNLIGHTPRAGMA)) gendynlightvariant(s, name, vssm.getbuf(), pssm.getbuf(), row);
}
