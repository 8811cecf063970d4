// Engine variables: the records, their assignment and override rules, and the
// one table that holds them by name. Registration runs from static
// initialisers, so every global here is constant-initialised and the table
// is made by the first registration.
#include "cube.h"
#include "registrations.h"

namespace var
{
    vartable *vars = nullptr;
    bool overridevars = false;
    bool persistvars = true;

    // Records refused by regvar because their name was taken. Their owners
    // still read them through the storage they were given, so they live until
    // flush.
    static vector<cvar *> *shadowed = nullptr;

    enum { VARTABLESIZE = 1024 };

    static char *dupstring(const char *s) { return s ? newstring(s) : nullptr; }

    // The value field that matches a number type.
    template<class T> static T &field(value &v);
    template<> int &field<int>(value &v) { return v.i; }
    template<> float &field<float>(value &v) { return v.f; }

    static void reportrange(const char *name, int minv, int maxv)
    {
        logger::log(logger::ERROR, "Variable %s only accepts values of range %i to %i.\n", name, minv, maxv);
    }

    static void reportrange(const char *name, float minv, float maxv)
    {
        logger::log(logger::ERROR, "Variable %s only accepts values of range %f to %f.\n", name, minv, maxv);
    }

    static int scriptflags(bool temporary)
    {
        return VAR_ALIAS | (persistvars && !temporary ? VAR_PERSIST : 0);
    }

    // A minimum above the maximum marks a value nobody may change: the range
    // is kept the right way round and the variable becomes read-only.
    template<class T> void cvar::initnumber(T lo, T def, T hi)
    {
        if(lo > hi)
        {
            flags |= VAR_READONLY;
            swap(lo, hi);
        }
        field<T>(minv) = lo;
        field<T>(maxv) = hi;
        field<T>(oldv) = field<T>(curv) = def;
    }

    cvar::cvar(const char *name, int minv, int def, int maxv, int **storage, varfun fun, int flags)
        : name(name), type(VAR_I), flags(flags), vfun(fun)
    {
        initnumber(minv, def, maxv);
        if(storage) *storage = &curv.i;
    }

    cvar::cvar(const char *name, float minv, float def, float maxv, float **storage, varfun fun, int flags)
        : name(name), type(VAR_F), flags(flags), vfun(fun)
    {
        initnumber(minv, def, maxv);
        if(storage) *storage = &curv.f;
    }

    cvar::cvar(const char *name, const char *def, char ***storage, varfun fun, int flags)
        : name(name), type(VAR_S), flags(flags), vfun(fun)
    {
        oldv.s = dupstring(def);
        curv.s = dupstring(def);
        minv.s = maxv.s = nullptr;
        if(storage) *storage = &curv.s;
    }

    cvar::cvar(const char *name, int v, bool temporary)
        : name(newstring(name)), type(VAR_I), flags(scriptflags(temporary)), vfun(nullptr)
    {
        minv.i = maxv.i = -1;
        oldv.i = curv.i = v;
    }

    cvar::cvar(const char *name, float v, bool temporary)
        : name(newstring(name)), type(VAR_F), flags(scriptflags(temporary)), vfun(nullptr)
    {
        minv.f = maxv.f = -1.0f;
        oldv.f = curv.f = v;
    }

    cvar::cvar(const char *name, const char *v, bool temporary)
        : name(newstring(name)), type(VAR_S), flags(scriptflags(temporary)), vfun(nullptr)
    {
        minv.s = maxv.s = nullptr;
        oldv.s = nullptr;
        curv.s = dupstring(v);
    }

    cvar::~cvar()
    {
        if(type == VAR_S)
        {
            delete[] curv.s;
            delete[] oldv.s;
        }
        if(flags & VAR_ALIAS) delete[] name;
    }

    bool cvar::overriding() const
    {
        return (flags & VAR_OVERRIDE) || overridevars;
    }

    // Every overriding assignment saves the value it replaces, so reset goes
    // back to the value from just before the latest one.
    void cvar::markoverride()
    {
        flags |= VAR_OVERRIDEN;
        if(type != VAR_S)
        {
            oldv = curv;
            return;
        }
        delete[] oldv.s;
        oldv.s = dupstring(curv.s);
    }

    template<class T> void cvar::setnumber(T v, bool dofun, bool doclamp)
    {
        if(overriding()) markoverride();
        const T lo = field<T>(minv), hi = field<T>(maxv);
        if(doclamp && !(flags & VAR_ALIAS) && (v < lo || v > hi))
        {
            reportrange(name, lo, hi);
            v = clamp(v, lo, hi);
        }
        field<T>(curv) = v;
        if(dofun && vfun) vfun();
    }

    void cvar::set(int v, bool dofun, bool doclamp) { setnumber(v, dofun, doclamp); }
    void cvar::set(float v, bool dofun, bool doclamp) { setnumber(v, dofun, doclamp); }

    void cvar::set(const char *v, bool dofun)
    {
        // Copied first: v may be this variable's own current or saved text.
        char *copy = dupstring(v);
        if(overriding()) markoverride();
        delete[] curv.s;
        curv.s = copy;
        if(dofun && vfun) vfun();
    }

    void cvar::reset()
    {
        if(!(flags & VAR_OVERRIDEN)) return;
        flags &= ~VAR_OVERRIDEN;
        if(type != VAR_S)
        {
            curv = oldv;
            return;
        }
        delete[] curv.s;
        curv.s = dupstring(oldv.s);
    }

    static void keepshadowed(cvar *v)
    {
        if(!shadowed) shadowed = new vector<cvar *>;
        shadowed->add(v);
    }

    cvar *regvar(const char *name, cvar *v, const char *file, int line)
    {
        if(!vars) vars = new vartable(VARTABLESIZE);
        if(file) registrations::note("engine variable", name, file, line);
        if(vars->access(name))
        {
            keepshadowed(v);
            return v;
        }
        // The table keeps the key pointer; the record's own name lives as
        // long as the record, a caller's text may not.
        const char *key = v->name && !strcmp(v->name, name) ? v->name : name;
        vars->access(key, v);
        return v;
    }

    int *regivar(const char *name, int minv, int def, int maxv, int **storage, varfun fun, int flags, const char *file, int line)
    {
        return &regvar(name, new cvar(name, minv, def, maxv, storage, fun, flags), file, line)->curv.i;
    }

    float *regfvar(const char *name, float minv, float def, float maxv, float **storage, varfun fun, int flags,
                   const char *file, int line)
    {
        return &regvar(name, new cvar(name, minv, def, maxv, storage, fun, flags), file, line)->curv.f;
    }

    char **regsvar(const char *name, const char *def, char ***storage, varfun fun, int flags, const char *file, int line)
    {
        return &regvar(name, new cvar(name, def, storage, fun, flags), file, line)->curv.s;
    }

    cvar *get(const char *name)
    {
        if(!vars || !name) return nullptr;
        cvar **v = vars->access(name);
        return v ? *v : nullptr;
    }

    void clear()
    {
        if(!vars) return;
        enumerate(*vars, cvar *, v, v->reset());
    }

    void flush()
    {
        if(vars)
        {
            enumerate(*vars, cvar *, v, delete v);
            DELETEP(vars);
        }
        if(shadowed)
        {
            shadowed->deletecontents();
            DELETEP(shadowed);
        }
    }
}
