// Registrations run from static initialisers, so the tables are made by the
// first one and live until the program ends.
#include "registrations.h"
#include "kx_logger.h"

namespace registrations
{
    namespace
    {
        // Where the kept registration of a name was made. The file pointer is stored as given, so
        // its text must last as long as the tables.
        struct place
        {
            const char *file;
            int line;
        };

        typedef hashtable<const char *, place> placetable;

        struct kindtable
        {
            const char *kind;
            placetable *places;
        };

        // Null pointers are set before any static initialiser runs, so note works whichever source
        // file registers first; a vector object here might not be constructed yet.
        vector<kindtable> *kinds = nullptr;
        vector<refusal> *refusals = nullptr;

        placetable &placesof(const char *kind)
        {
            if(!kinds) kinds = new vector<kindtable>;
            // Kinds are compared by text, so equal names from different source files share one
            // table.
            loopv(*kinds) if(!strcmp((*kinds)[i].kind, kind)) return *(*kinds)[i].places;
            kindtable &k = kinds->add();
            k.kind = kind;
            k.places = new placetable(1024);
            // The table is allocated on its own, so this reference stays good when kinds grows and
            // moves its entries.
            return *k.places;
        }
    }

    // The first registration of a name within a kind stays; a later one is recorded with both
    // places and gets false.
    bool note(const char *kind, const char *name, const char *file, int line)
    {
        placetable &places = placesof(kind);
        if(place *kept = places.access(name))
        {
            if(!refusals) refusals = new vector<refusal>;
            refusal &r = refusals->add();
            r.kind = kind;
            r.name = name;
            r.file = file;
            r.line = line;
            r.keptfile = kept->file;
            r.keptline = kept->line;
            return false;
        }
        place &p = places[name];
        p.file = file;
        p.line = line;
        return true;
    }

    const vector<refusal> &refused()
    {
        // Stands in while nothing has been refused, so callers can loop without a null check.
        static const vector<refusal> none;
        return refusals ? *refusals : none;
    }

    void report()
    {
        const vector<refusal> &r = refused();
        loopv(r)
            logger::log(logger::ERROR, "%s %s registered twice: refused at %s:%d, kept from %s:%d\n", r[i].kind, r[i].name,
                        r[i].file, r[i].line, r[i].keptfile, r[i].keptline);
    }
}
