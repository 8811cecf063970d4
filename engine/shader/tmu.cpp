// Fixed-function texture units: a cached copy of each unit's combiner
// state so that only changed settings reach the driver, and the compact
// string language in which callers write a combiner function.
#include "cube.h"
#include "glcaps.h"
#include "renderer.h"
#include "shader.h"
#include "shadersetup.h"
#include "vaneeds.h"

// Callers describe a combiner as text; setuptmu() parses it into a wanted state, and
// committmufunc() sends OpenGL just the fields that differ from tmus and then records them. The
// array must therefore mirror the driver, and code that changes a unit's combiner, scale or colour
// elsewhere would make later set-ups skip needed calls. The index n picks the cached copy but
// doesn't select the unit: apart from inittmus(), the caller has to make unit n active first.
tmu tmus[MAXTMUS];

static const tmufunc DEFAULTRGB = { GL_MODULATE, { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
                                    { GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR }, 1 };
static const tmufunc DEFAULTALPHA = { GL_MODULATE, { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
                                      { GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA }, 1 };

// Values no set-up sends, so that each first set-up reaches the driver.
void resettmus()
{
    // The fourth source starts at GLenum(-1) because 0 is GL_ZERO, a value that set-ups do put
    // there.
    loopi(MAXTMUS)
    {
        tmu &t = tmus[i];
        t.mode = 0;
        loopk(4) t.color[k] = -1;
        tmufunc start = { 0, { 0, 0, 0, GLenum(-1) }, { 0, 0, 0, 0 }, 0 };
        t.rgb = t.alpha = start;
    }
}

// Runs during static initialisation, after tmus, which is defined above it in the same file.
static struct tmuinit { tmuinit() { resettmus(); } } tmuinitialiser;

// With the shader path on, the set-up functions return without touching the driver. Otherwise n
// must lie below both the units in use and the size of tmus.
static bool usable(int n) { return !shaderpath() && n >= 0 && n < maxtmus && n < MAXTMUS; }

// Sources fill arguments 0 to 3 in order of appearance, wherever the operators stand. "K,T@Ka"
// gives K, T and K's alpha with GL_INTERPOLATE_ARB, which is K * Ka + T * (1 - Ka). Fields the
// text doesn't mention keep the values they had in f.
void parsetmufunc(tmu &t, tmufunc &f, const char *s)
{
    int arg = -1;
    for(; *s; s++)
    {
        GLenum source = 0, op = GL_SRC_COLOR;
        switch(*s)
        {
            case '*': f.combine = GL_MODULATE; continue;
            case '+': f.combine = GL_ADD; continue;
            case '-': f.combine = GL_SUBTRACT_ARB; continue;
            case ',': case '@': f.combine = GL_INTERPOLATE_ARB; continue;
            case '.': f.combine = GL_DOT3_RGB_ARB; continue;
            case '=': f.combine = GL_REPLACE; continue;
            case '3': f.combine = 0x8744; continue;
            case '4': t.mode = 0x8503; f.combine = GL_ADD; continue;
            case 'T': case 't': source = GL_TEXTURE; break;
            case 'P': case 'p': source = GL_PREVIOUS_ARB; break;
            case 'C': case 'c': source = GL_PRIMARY_COLOR_ARB; break;
            case 'K': case 'k': source = GL_CONSTANT_ARB; break;
            case '$':
                if(s[1] < '0' || s[1] > '9') continue;
                source = GL_TEXTURE0_ARB + (*++s - '0');
                break;
            case '0': source = GL_ZERO; break;
            // One is written as the complement of zero.
            case '1': source = GL_ZERO; op = GL_ONE_MINUS_SRC_COLOR; break;
            case 'A': case 'a':
                // Acts on the latest source and keeps an inversion already made, so the order
                // matters: "T~a" yields one minus alpha, while "Ta~" yields one minus colour.
                if(arg >= 0) f.ops[arg] = f.ops[arg] == GL_ONE_MINUS_SRC_COLOR ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
                continue;
            case '~': if(arg >= 0) f.ops[arg] = GL_ONE_MINUS_SRC_COLOR; continue;
            // Skips ahead to the next digit, so "x2" sets scale 2; with no digit left, parsing
            // ends.
            case 'X': case 'x':
                while(s[1] && (s[1] < '0' || s[1] > '9')) s++;
                if(!s[1]) return;
                f.scale = *++s - '0';
                continue;
            default: continue;
        }
        if(arg >= 3) continue;
        arg++;
        f.sources[arg] = source;
        f.ops[arg] = op;
    }
}

// The mode must be the wanted one, as it decides whether a fourth argument is sent.
void committmufunc(GLenum mode, bool rgb, tmufunc &dst, tmufunc &src)
{
    if(dst.combine != src.combine) glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_COMBINE_RGB_ARB : GL_COMBINE_ALPHA_ARB, src.combine);
    int args = mode == 0x8503 ? 4 : 3;
    loopi(args)
    {
        GLenum sourcename = i < 3 ? (rgb ? GL_SOURCE0_RGB_ARB : GL_SOURCE0_ALPHA_ARB) + i : (rgb ? 0x8583 : 0x858B);
        GLenum opname = i < 3 ? (rgb ? GL_OPERAND0_RGB_ARB : GL_OPERAND0_ALPHA_ARB) + i : (rgb ? 0x8593 : 0x859B);
        if(dst.sources[i] != src.sources[i]) glTexEnvi(GL_TEXTURE_ENV, sourcename, src.sources[i]);
        if(dst.ops[i] != src.ops[i]) glTexEnvi(GL_TEXTURE_ENV, opname, src.ops[i]);
    }
    if(dst.scale != src.scale) glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_RGB_SCALE_ARB : GL_ALPHA_SCALE, src.scale);
    dst = src;
}

// A null text restores that half's default, scale 1 included. A given text builds on the cached
// state, so a scale of 2 set earlier stays until another text, scaletmu() or resettmu() changes
// it.
void setuptmu(int n, const char *rgbfunc, const char *alphafunc)
{
    if(!usable(n)) return;
    tmu &cached = tmus[n];
    tmu want = cached;
    // Set before parsing, since a '4' in either text replaces the mode for both halves.
    want.mode = GL_COMBINE_ARB;
    if(rgbfunc) parsetmufunc(want, want.rgb, rgbfunc);
    else want.rgb = DEFAULTRGB;
    if(alphafunc) parsetmufunc(want, want.alpha, alphafunc);
    else want.alpha = DEFAULTALPHA;
    if(want.mode != cached.mode)
    {
        cached.mode = want.mode;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, want.mode);
    }
    committmufunc(want.mode, true, cached.rgb, want.rgb);
    committmufunc(want.mode, false, cached.alpha, want.alpha);
}

// A scale of 0 means "leave as it is".
static void sendscale(int &cached, int scale, GLenum name)
{
    if(!scale || cached == scale) return;
    cached = scale;
    glTexEnvi(GL_TEXTURE_ENV, name, scale);
}

// The combiner functions stay as they are in both cache and driver, so the next setuptmu() still
// compares against true values.
void resettmu(int n)
{
    if(!usable(n)) return;
    tmu &t = tmus[n];
    if(t.mode != GL_MODULATE)
    {
        t.mode = GL_MODULATE;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    sendscale(t.rgb.scale, 1, GL_RGB_SCALE_ARB);
    sendscale(t.alpha.scale, 1, GL_ALPHA_SCALE);
}

void scaletmu(int n, int rgbscale, int alphascale)
{
    if(!usable(n)) return;
    sendscale(tmus[n].rgb.scale, rgbscale, GL_RGB_SCALE_ARB);
    sendscale(tmus[n].alpha.scale, alphascale, GL_ALPHA_SCALE);
}

void colortmu(int n, float r, float g, float b, float a)
{
    if(!usable(n)) return;
    GLfloat *c = tmus[n].color;
    if(c[0] == r && c[1] == g && c[2] == b && c[3] == a) return;
    c[0] = r; c[1] = g; c[2] = b; c[3] = a;
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

void inittmus()
{
    if(hasTE && hasMT)
    {
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        // Must be set before the loop, because resettmu() ignores units at or above maxtmus.
        maxtmus = clamp(int(units), 1, int(MAXTMUS));
        // Counts down so that unit 0 is the active one afterwards.
        for(int i = maxtmus - 1; i >= 0; i--)
        {
            glActiveTexture_(GL_TEXTURE0_ARB + i);
            resettmu(i);
        }
    }
    else if(hasTE)
    {
        maxtmus = 1;
        resettmu(0);
    }
    if(shaderpath()) return;
    // Two or three units lose just the caustics; a single unit meets both conditions and loses the
    // other effects too.
    if(maxtmus <= 3) caustics = 0;
    if(maxtmus <= 1)
    {
        nomasks = nowater = nolights = 1;
        lightmodels = 0;
    }
}
