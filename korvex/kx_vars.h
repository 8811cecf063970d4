// Engine variables: named integers, floats and strings with a range, a
// default, flags and a change callback, registered during static
// initialisation. Engine code keeps a reference to the current value and
// never looks a variable up by name at run time.
#ifndef KORVEX_KX_VARS_H
#define KORVEX_KX_VARS_H

#include "tools.h"

enum { VAR_I = 0, VAR_F, VAR_S };

enum
{
    VAR_PERSIST   = 1 << 0,
    VAR_OVERRIDE  = 1 << 1,
    VAR_HEX       = 1 << 2,
    VAR_READONLY  = 1 << 3,
    VAR_OVERRIDEN = 1 << 4,
    VAR_ALIAS     = 1 << 5
};

namespace var
{
    typedef void (*varfun)();

    union value
    {
        int i;
        float f;
        char *s;
    };

    struct cvar
    {
        const char *name;
        int type;
        int flags;
        value oldv, curv;
        value minv, maxv;
        varfun vfun;

        // Engine variables; the address of curv is written to storage when given.
        cvar(const char *name, int minv, int def, int maxv, int **storage, varfun fun, int flags);
        cvar(const char *name, float minv, float def, float maxv, float **storage, varfun fun, int flags);
        cvar(const char *name, const char *def, char ***storage, varfun fun, int flags);

        // Variables created by scripts (no range, no callback, own their name).
        cvar(const char *name, int v, bool temporary);
        cvar(const char *name, float v, bool temporary);
        cvar(const char *name, const char *v, bool temporary);

        ~cvar();

        void set(int v, bool dofun, bool doclamp);
        void set(float v, bool dofun, bool doclamp);
        void set(const char *v, bool dofun);
        void reset();

    private:
        cvar(const cvar &);
        cvar &operator=(const cvar &);
        bool overriding() const;
        void markoverride();
        template<class T> void initnumber(T minv, T def, T maxv);
        template<class T> void setnumber(T v, bool dofun, bool doclamp);
    };

    typedef hashtable<const char *, cvar *> vartable;

    extern vartable *vars;
    extern bool overridevars;
    extern bool persistvars;

    // The program's own variables give the file and line that register
    // them, so that a refused one names both places (registrations.h).
    int *regivar(const char *name, int minv, int def, int maxv, int **storage = nullptr, varfun fun = nullptr, int flags = 0,
                 const char *file = nullptr, int line = 0);
    float *regfvar(const char *name, float minv, float def, float maxv, float **storage = nullptr, varfun fun = nullptr,
                   int flags = 0, const char *file = nullptr, int line = 0);
    char **regsvar(const char *name, const char *def, char ***storage = nullptr, varfun fun = nullptr, int flags = 0,
                   const char *file = nullptr, int line = 0);
    // Takes ownership of v. When the name is taken the first record stays in
    // the table and v is kept aside, so its storage works until flush.
    cvar *regvar(const char *name, cvar *v, const char *file = nullptr, int line = 0);

    cvar *get(const char *name);
    void clear();   // reset every variable
    void flush();   // destroy every record and the table (at exit)
}

// Declaring engine variables. The change callback of a variable is the
// function var_ followed by its name; VARF, VARFP and their kin define it
// from their last argument.
#define VARFN(name, minv, def, maxv, fun, flags) \
    int &name = *var::regivar(#name, minv, def, maxv, nullptr, fun, flags, __FILE__, __LINE__)
#define VARFB(name, minv, def, maxv, flags, body) \
    void var_##name(); VARFN(name, minv, def, maxv, var_##name, flags); void var_##name() { body; }
#define VAR(name, minv, def, maxv) VARFN(name, minv, def, maxv, nullptr, 0)
#define VARP(name, minv, def, maxv) VARFN(name, minv, def, maxv, nullptr, VAR_PERSIST)
#define VARR(name, minv, def, maxv) VARFN(name, minv, def, maxv, nullptr, VAR_OVERRIDE)
#define VARF(name, minv, def, maxv, body) VARFB(name, minv, def, maxv, 0, body)
#define VARFP(name, minv, def, maxv, body) VARFB(name, minv, def, maxv, VAR_PERSIST, body)
#define VARFR(name, minv, def, maxv, body) VARFB(name, minv, def, maxv, VAR_OVERRIDE, body)

#define FVARFN(name, minv, def, maxv, fun, flags) \
    float &name = *var::regfvar(#name, minv, def, maxv, nullptr, fun, flags, __FILE__, __LINE__)
#define FVARFB(name, minv, def, maxv, flags, body) \
    void var_##name(); FVARFN(name, minv, def, maxv, var_##name, flags); void var_##name() { body; }
#define FVAR(name, minv, def, maxv) FVARFN(name, minv, def, maxv, nullptr, 0)
#define FVARP(name, minv, def, maxv) FVARFN(name, minv, def, maxv, nullptr, VAR_PERSIST)
#define FVARR(name, minv, def, maxv) FVARFN(name, minv, def, maxv, nullptr, VAR_OVERRIDE)
#define FVARF(name, minv, def, maxv, body) FVARFB(name, minv, def, maxv, 0, body)
#define FVARFP(name, minv, def, maxv, body) FVARFB(name, minv, def, maxv, VAR_PERSIST, body)

#define SVARFN(name, def, fun, flags) char *&name = *var::regsvar(#name, def, nullptr, fun, flags, __FILE__, __LINE__)
#define SVARFB(name, def, flags, body) \
    void var_##name(); SVARFN(name, def, var_##name, flags); void var_##name() { body; }
#define SVAR(name, def) SVARFN(name, def, nullptr, 0)
#define SVARP(name, def) SVARFN(name, def, nullptr, VAR_PERSIST)
#define SVARR(name, def) SVARFN(name, def, nullptr, VAR_OVERRIDE)
#define SVARF(name, def, body) SVARFB(name, def, 0, body)
#define SVARFP(name, def, body) SVARFB(name, def, VAR_PERSIST, body)

// Other units refer to a variable defined elsewhere with these.
#define EXTVAR(name) extern int &name
#define EXTFVAR(name) extern float &name
#define EXTSVAR(name) extern char *&name

#endif
