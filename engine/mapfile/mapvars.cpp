// The map variables: the engine variables a map sets, as the variables
// section stores them and as the old header form carried them. A map may
// only set variables meant for maps, within their range, and always as
// overrides, so that the next map reset gives every value back.
#include "cube.h"
#include "mapfile.h"
#include "worldio.h"

VAR(dbgvars, 0, 0, 1);

// ---------------------------------------------------------------------------
// Short strings: a u16 length and the bytes, without terminator.

bool getmapstring(stream *f, char *buf, int len)
{
    buf[0] = '\0';
    ushort slen;
    if(!getushort(f, slen)) return false;
    int keep = min(int(slen), len - 1);
    if(f->read(buf, keep) != keep) return false;
    buf[keep] = '\0';
    return skipbytes(f, slen - keep);
}

void putmapstring(stream *f, const char *s)
{
    size_t len = min(strlen(s), size_t(0xFFFF));
    f->put<ushort>(ushort(len));
    f->write(s, int(len));
}

// ---------------------------------------------------------------------------
// Applying

static var::cvar *mapvar(const char *name, int type)
{
    var::cvar *v = var::get(name);
    if(!v || v->type != type || !(v->flags & VAR_OVERRIDE) || (v->flags & VAR_READONLY)) return nullptr;
    return v;
}

// Old headers name their variables themselves; they are assigned whatever
// their flags, but still clamped, and as overrides (applycompatheader
// switches those on).
static void setheadervar(const char *name, int val)
{
    var::cvar *v = var::get(name);
    if(v && v->type == VAR_I) v->set(val, true, true);
}

static void setheadersvar(const char *name, const char *val)
{
    var::cvar *v = var::get(name);
    if(v && v->type == VAR_S) v->set(val, true);
}

static inline int packcolour(const uchar *c) { return (c[0] << 16) | (c[1] << 8) | c[2]; }

void applycompatheader(const compatheader &hdr)
{
    var::overridevars = true;
    if(hdr.lightprecision) setheadervar("lightprecision", hdr.lightprecision);
    if(hdr.lighterror) setheadervar("lighterror", hdr.lighterror);
    if(hdr.bumperror) setheadervar("bumperror", hdr.bumperror);
    setheadervar("lightlod", hdr.lightlod);
    if(hdr.ambient) setheadervar("ambient", hdr.ambient);
    setheadervar("skylight", packcolour(hdr.skylight));
    setheadervar("watercolour", packcolour(hdr.watercolour));
    setheadervar("waterfallcolour", packcolour(hdr.waterfallcolour));
    setheadervar("lavacolour", packcolour(hdr.lavacolour));
    setheadervar("fullbright", 0);
    if(hdr.lerpsubdivsize || hdr.lerpangle) setheadervar("lerpangle", hdr.lerpangle);
    if(hdr.lerpsubdivsize)
    {
        setheadervar("lerpsubdiv", hdr.lerpsubdiv);
        setheadervar("lerpsubdivsize", hdr.lerpsubdivsize);
    }
    char title[sizeof(hdr.maptitle) + 1];
    memcpy(title, hdr.maptitle, sizeof(hdr.maptitle));
    title[sizeof(hdr.maptitle)] = '\0';
    setheadersvar("maptitle", title);
    var::overridevars = false;
}

// ---------------------------------------------------------------------------
// The variables section

static bool ismapvar(const var::cvar &v)
{
    return (v.flags & VAR_OVERRIDE) && (v.flags & VAR_OVERRIDEN) && !(v.flags & VAR_READONLY);
}

int countmapvars()
{
    int n = 0;
    if(var::vars) enumerate(*var::vars, var::cvar *, v, { if(ismapvar(*v)) n++; });
    return n;
}

static void savemapvar(stream *f, const var::cvar &v)
{
    f->putchar(v.type);
    putmapstring(f, v.name);
    switch(v.type)
    {
        case VAR_I:
            if(dbgvars) conoutf(CON_DEBUG, "wrote var %s: %d", v.name, v.curv.i);
            f->put<int>(v.curv.i);
            break;
        case VAR_F:
            if(dbgvars) conoutf(CON_DEBUG, "wrote fvar %s: %f", v.name, v.curv.f);
            f->put<float>(v.curv.f);
            break;
        case VAR_S:
        {
            // The loader keeps no more of a value than a string holds, and
            // refuses a section longer than such values make it.
            string value;
            copystring(value, v.curv.s ? v.curv.s : "");
            if(dbgvars) conoutf(CON_DEBUG, "wrote svar %s: %s", v.name, value);
            putmapstring(f, value);
            break;
        }
    }
}

void savemapvars(stream *f)
{
    int n = 0;
    if(var::vars) enumerate(*var::vars, var::cvar *, v, { if(ismapvar(*v)) { savemapvar(f, *v); n++; } });
    if(dbgvars) conoutf(CON_DEBUG, "wrote %d vars", n);
}

static bool loadmapvar(stream *f)
{
    int type = f->getchar();
    string name;
    if(type < 0 || !getmapstring(f, name, sizeof(name))) return false;
    var::cvar *v = mapvar(name, type);
    switch(type)
    {
        case VAR_I:
        {
            int val;
            if(!getint(f, val)) return false;
            if(dbgvars) conoutf(CON_DEBUG, "read var %s: %d", name, val);
            if(v) v->set(val, true, true);
            break;
        }
        case VAR_F:
        {
            float val;
            if(!getfloat(f, val)) return false;
            if(dbgvars) conoutf(CON_DEBUG, "read fvar %s: %f", name, val);
            if(v && std::isfinite(val)) v->set(val, true, true);
            break;
        }
        case VAR_S:
        {
            string val;
            if(!getmapstring(f, val, sizeof(val))) return false;
            if(dbgvars) conoutf(CON_DEBUG, "read svar %s: %s", name, val);
            if(v) v->set(val, true);
            break;
        }
    }
    return true;
}

bool loadmapvars(stream *f, int numvars)
{
    var::overridevars = true;
    bool complete = true;
    loopi(numvars) if(!loadmapvar(f)) { complete = false; break; }
    var::overridevars = false;
    if(dbgvars) conoutf(CON_DEBUG, "read %d vars", numvars);
    return complete;
}
