// The script functions of the model formats: the tables "obj", "md5", "iqm"
// and "smd" that a model's script calls to build the model part by part.
// Every format has the sixteen mesh and link commands; OBJ adds its load
// and pitch, the skeletal formats eight of their own. Each format's source
// instantiates these for its model and mesh classes and defines its table.
#ifndef KORVEX_FORMATCOMMANDS_H
#define KORVEX_FORMATCOMMANDS_H

#include "kx_lua.h"
#include "modelloader.h"
#include "modeltex.h"
#include "safename.h"

#include <algorithm>

namespace formatcommands
{
    typedef animmodel::part part;
    typedef animmodel::skin skin;

    // P(d): a percentage, 0 the default, below 0 nothing.
    static inline float percent(int p, float d) { return p > 0 ? p / 100.0f : (p < 0 ? 0.0f : d); }
    // The limit of the smoothed normals from an angle in degrees.
    static inline float smoothlimit(float angle) { return angle > 0 ? cosf(min(angle, 180.0f) * RAD) : 2.0f; }
    // Turns a missing string into an empty one, so that the result can go straight into formatting
    // and comparisons. Commands for which a missing argument has its own meaning call e.get
    // themselves.
    static inline const char *text(lua::lua_Engine &e, int i)
    {
        const char *s = e.get<const char *>(i);
        return s ? s : "";
    }
    // The pitch rule: without limits, 360 degrees of the scale around the offset.
    void pitchrule(float scale, float offset, float lo, float hi, float &pscale, float &poffset, float &pmin, float &pmax);
    // The words of a mask text: blanks separate them, a double quote runs to
    // the next one (or the line's end).
    void splitwords(const char *s, vector<char *> &words);
    // The matrix of a tag from its translation and its rotation in degrees.
    matrix3x4 tagmatrix(float tx, float ty, float tz, float rx, float ry, float rz);
    // A link that would close a loop of parts is refused.
    bool linkable(part *parent, part *child);
    // The normalised path of a file a script names under dir; false (the
    // file cannot be loaded) when it would leave the data tree.
    bool scriptfile(const char *dir, const char *file, string &name);
}

// The commands shared by the formats, all static: what they work on is the loader's model in
// progress, its last part and its directory. A script therefore has to set the directory and add a
// part before it can style that part's meshes. Most commands read their arguments once and hand
// eachmesh a small function that writes the values into each matching skin. MDL gives the loader
// and the format's name, MESH the type the meshes are cast to.
template<class MDL, class MESH> struct modelcommands
{
    typedef modelloader<MDL> loader;
    typedef formatcommands::part part;
    typedef formatcommands::skin skin;

    static void notloading() { conoutf("not loading an %s", MDL::formatname()); }

    // The last part of the model being loaded, or null (having said so).
    static part *lastpart()
    {
        if(!loader::loading || loader::loading->parts.empty())
        {
            notloading();
            return nullptr;
        }
        return loader::loading->parts.last();
    }

    // Each mesh of the last part that name matches ("*" every one), with its skin.
    template<class F> static void eachmesh(const char *meshname, F f)
    {
        // With nothing loading, lastpart has already printed the message; a part without meshes is
        // passed over silently.
        part *p = lastpart();
        if(!p || !p->meshes) return;
        vector<animmodel::mesh *> &meshes = p->meshes->meshes;
        loopv(meshes)
        {
            animmodel::mesh *m = meshes[i];
            // A null name matches nothing, and a mesh without a name can be reached only through
            // "*".
            bool match = meshname && (!strcmp(meshname, "*") || (m->name && !strcmp(m->name, meshname)));
            // Skins go by the index of their mesh, so a mesh that has no skin yet is skipped. The
            // cast is unchecked and relies on the format's groups holding only MESH objects.
            if(match && p->skins.inrange(i)) f((MESH &)*m, p->skins[i]);
        }
    }

    // The directory is kept in the loader and put before the file names of later commands, so it
    // has to be set before them. An argument of "ogro" gives "data/models/ogro".
    static void dir(lua::lua_Engine &e)
    {
        if(!loader::loading) { notloading(); return; }
        formatstring(loader::dir)("data/models/%s", formatcommands::text(e, 1));
    }

    // The textures are loaded inside the function passed on, so nothing is loaded if no mesh
    // matches.
    static void skintex(lua::lua_Engine &e)
    {
        const char *tex = formatcommands::text(e, 2), *masks = formatcommands::text(e, 3);
        float envmapmax = e.get<float>(4), envmapmin = e.get<float>(5);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s)
        {
            s.tex = loadmodeltexture(loader::dir, tex);
            // Without masks the skin keeps its former masks and environment map limits; the two
            // numbers are then ignored.
            if(!*masks) return;
            s.masks = loadmodeltexture(loader::dir, masks, "<stub>");
            s.envmapmax = envmapmax;
            s.envmapmin = envmapmin;
        });
    }

    // Takes a percentage: 50 gives 0.5, 0 gives the default of 1, and -1 switches it off.
    static void spec(lua::lua_Engine &e)
    {
        float v = formatcommands::percent(e.get<int>(2), 1.0f);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.spec = v; });
    }

    // A percentage like that of spec, but 0 stands for 0.3.
    static void ambient(lua::lua_Engine &e)
    {
        float v = formatcommands::percent(e.get<int>(2), 0.3f);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.ambient = v; });
    }

    static void glow(lua::lua_Engine &e)
    {
        // The delta is the distance from the base glow to the third argument: 100 and 300 give a
        // glow of 1 and a delta of 2. The third argument does not go through percent, so a 0 there
        // means zero and gives a delta of -g.
        float g = formatcommands::percent(e.get<int>(2), 3.0f), delta = e.get<int>(3) / 100.0f - g;
        int pulse = e.get<int>(4);
        // Given in thousandths, so 500 is stored as 0.5; anything below 1 means no pulse.
        float p = pulse >= 1 ? pulse / 1000.0f : 0;
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s)
        {
            s.glow = g;
            s.glowdelta = delta;
            s.glowpulse = p;
        });
    }

    // Unlike spec and glow, these two values are stored as given, not as percentages.
    static void glare(lua::lua_Engine &e)
    {
        float specglare = e.get<float>(2), glowglare = e.get<float>(3);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s)
        {
            s.specglare = specglare;
            s.glowglare = glowglare;
        });
    }

    static void alphatest(lua::lua_Engine &e)
    {
        // Clamped, so that a script cannot store a cutoff outside 0 to 1.
        float cutoff = clamp(e.get<float>(2), 0.0f, 1.0f);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.alphatest = cutoff; });
    }

    static void alphablend(lua::lua_Engine &e)
    {
        bool blend = e.get<int>(2) != 0;
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.alphablend = blend; });
    }

    static void cullface(lua::lua_Engine &e)
    {
        bool cull = e.get<int>(2) != 0;
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.cullface = cull; });
    }

    static void envmap(lua::lua_Engine &e)
    {
        // Looked up once before the meshes are matched, so all of them share one cube map, and it
        // is looked up even if none matches.
        Texture *tex = loadmodelcubemap(formatcommands::text(e, 2));
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.envmap = tex; });
    }

    static void bumpmap(lua::lua_Engine &e)
    {
        Texture *normalmap = loadmodeltexture(loader::dir, formatcommands::text(e, 2), "<noff>"), *unlit = nullptr;
        // The third argument is optional. Without it unlit stays null, and that null is written
        // too, clearing a texture set by an earlier call.
        if(e.get<const char *>(3)) unlit = loadmodeltexture(loader::dir, formatcommands::text(e, 3), "<noff>");
        eachmesh(e.get<const char *>(1), [&](MESH &m, skin &s)
        {
            s.normalmap = normalmap;
            s.unlittex = unlit;
            // Normal maps are read relative to the surface's tangents, so each mesh that gets one
            // needs them computed.
            m.calctangents();
        });
    }

    static void fullbright(lua::lua_Engine &e)
    {
        float v = e.get<float>(2);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.fullbright = v; });
    }

    static void shader(lua::lua_Engine &e)
    {
        Shader *sh = findmodelshader(formatcommands::text(e, 2));
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s) { s.shader = sh; });
    }

    static void scroll(lua::lua_Engine &e)
    {
        float u = e.get<float>(2), v = e.get<float>(3);
        eachmesh(e.get<const char *>(1), [&](MESH &, skin &s)
        {
            s.scrollu = u;
            s.scrollv = v;
        });
    }

    static void noclip(lua::lua_Engine &e)
    {
        bool on = e.get<int>(2) != 0;
        // This flag is on the mesh itself, not on its skin like the other settings.
        eachmesh(e.get<const char *>(1), [&](MESH &m, skin &) { m.noclip = on; });
    }

    // Takes the parent and child as zero-based positions in the model's list of parts, then the
    // tag's name and an offset. Both parts must have been added already.
    static void link(lua::lua_Engine &e)
    {
        MDL *m = loader::loading;
        if(!m) { notloading(); return; }
        int parent = e.get<int>(1), child = e.get<int>(2);
        if(!m->parts.inrange(parent) || !m->parts.inrange(child))
        {
            conoutf("no models loaded to link");
            return;
        }
        part *p = m->parts[parent], *c = m->parts[child];
        vec translate(e.get<float>(4), e.get<float>(5), e.get<float>(6));
        // The loop test comes first, so a refused pair never reaches link and the parts stay as
        // they were. Both kinds of failure give the same message.
        if(!formatcommands::linkable(p, c) || !p->link(c, formatcommands::text(e, 3), translate))
            conoutf("could not link model %s", m->name());
    }
};

// Adds the commands that need a skeleton. They go through the last part to its mesh group and that
// group's skeleton, so load has to come first. The order of later calls matters too: pitchcorrect
// needs its pitchtarget, and anim adds to the anim part created last.
template<class MDL> struct skelcommands : modelcommands<MDL, skelmodel::skelmesh>
{
    typedef skelloader<MDL> loader;
    typedef modelcommands<MDL, skelmodel::skelmesh> base;
    typedef skelmodel::skeleton skeleton;
    typedef skelmodel::skelpart skelpart;

    // The skeleton of the last part's meshes, or null.
    static skeleton *skelof(animmodel::part *p)
    {
        // The cast is unchecked: it holds because the parts of these formats carry skeletal mesh
        // groups.
        return p && p->meshes ? ((skelmodel::skelmeshgroup *)p->meshes)->skel : nullptr;
    }

    // Gives -1 for a missing part, mesh group, skeleton or name as well as for an unknown bone. A
    // result of 0 or more thus proves that skelof(p) is not null, which tag and pitch rely on.
    static int findbone(animmodel::part *p, const char *name)
    {
        skeleton *skel = skelof(p);
        return skel && name ? skel->findbone(name) : -1;
    }

    static void load(lua::lua_Engine &e)
    {
        const char *meshfile = formatcommands::text(e, 1), *skelname = e.get<const char *>(2);
        // The angle becomes a cosine: 60 degrees gives 0.5. An angle of 0 or less gives 2, which
        // no cosine reaches.
        float smooth = formatcommands::smoothlimit(e.get<float>(3));
        MDL *m = loader::loading;
        if(!m) { base::notloading(); return; }
        defformatstring(filename)("%s/%s", loader::dir, meshfile);
        skelpart *p = loader::newpart(m);
        string name;
        // A refused path skips the loading and ends in the same check and message as a file that
        // fails to load.
        if(formatcommands::scriptfile(loader::dir, meshfile, name)) p->meshes = m->sharemeshes(name, meshargs(skelname, smooth));
        if(!p->meshes)
        {
            conoutf("could not load %s", filename);
            return;
        }
        // Needs the meshes in place. Later commands depend on this setup: eachmesh skips meshes
        // without skins, and addanim does nothing while the part has no anim parts.
        p->initanimparts();
        p->initskins(modelnotexture(), modelnotexture());
    }

    // Attaches a named tag to a bone, with the translation and rotation as its matrix. The
    // arguments after the two names are three offsets and three angles in degrees.
    static void tag(lua::lua_Engine &e)
    {
        const char *bone = formatcommands::text(e, 1), *tagname = formatcommands::text(e, 2);
        float tx = e.get<float>(3), ty = e.get<float>(4), tz = e.get<float>(5),
              rx = e.get<float>(6), ry = e.get<float>(7), rz = e.get<float>(8);
        animmodel::part *p = base::lastpart();
        if(!p) return;
        int i = findbone(p, bone);
        if(i < 0)
        {
            conoutf("could not find bone %s for tag %s", bone, tagname);
            return;
        }
        skelof(p)->addtag(tagname, i, formatcommands::tagmatrix(tx, ty, tz, rx, ry, rz));
    }

    static void pitch(lua::lua_Engine &e)
    {
        const char *bone = e.get<const char *>(1);
        float scale = e.get<float>(2), offset = e.get<float>(3), lo = e.get<float>(4), hi = e.get<float>(5);
        animmodel::part *p = base::lastpart();
        if(!p) return;
        // Without a bone name the rule goes to the whole part, otherwise to that one bone.
        if(!bone)
        {
            formatcommands::pitchrule(scale, offset, lo, hi, p->pitchscale, p->pitchoffset, p->pitchmin, p->pitchmax);
            return;
        }
        int i = findbone(p, bone);
        if(i < 0)
        {
            conoutf("could not find bone %s to pitch", bone);
            return;
        }
        skelmodel::boneinfo &b = skelof(p)->bones[i];
        formatcommands::pitchrule(scale, offset, lo, hi, b.pitchscale, b.pitchoffset, b.pitchmin, b.pitchmax);
    }

    // The last part of a loading model that has meshes, or null (having
    // said why when nothing loads).
    static animmodel::part *meshpart()
    {
        if(!loader::loading || loader::loading->parts.empty())
        {
            conoutf("\frnot loading an %s", MDL::formatname());
            return nullptr;
        }
        animmodel::part *p = loader::loading->parts.last();
        return p->meshes ? p : nullptr;
    }

    // The part must have meshes, as they are used unchecked here; both callers test that first. A
    // null result has already been reported, so callers just return.
    static skelmodel::skelanimspec *loadanim(animmodel::part *p, const char *animfile, bool coloured)
    {
        defformatstring(filename)("%s/%s", loader::dir, animfile);
        string name;
        skelmodel::skelanimspec *sa = formatcommands::scriptfile(loader::dir, animfile, name) ?
            ((skelmodel::skelmeshgroup *)p->meshes)->loadanim(name) : nullptr;
        if(!sa) conoutf(coloured ? "\frcould not load %s anim file %s" : "could not load %s anim file %s", MDL::formatname(), filename);
        return sa;
    }

    static void pitchtarget(lua::lua_Engine &e)
    {
        const char *bone = formatcommands::text(e, 1), *animfile = formatcommands::text(e, 2);
        int frameoffset = e.get<int>(3);
        float lo = e.get<float>(4), hi = e.get<float>(5);
        animmodel::part *p = meshpart();
        if(!p) return;
        skelmodel::skelanimspec *sa = loadanim(p, animfile, true);
        if(!sa) return;
        skeleton *skel = skelof(p);
        int i = skel->findbone(bone);
        if(i < 0)
        {
            conoutf("\frcould not find bone %s to pitch target", bone);
            return;
        }
        // A bone can be a target only once; a second call for it changes nothing and says nothing.
        if(skel->findpitchtarget(i) >= 0) return;
        skelmodel::pitchtarget &t = skel->pitchtargets.add();
        memset((void *)&t, 0, sizeof(t));
        t.bone = i;
        // The offset counts from the animation's first frame and is held inside it: for frame 40
        // and range 10, an offset of 12 gives 49 and a negative one gives 40. The inner max keeps
        // the upper bound at 0 for an empty range.
        t.frame = sa->frame + clamp(frameoffset, 0, max(sa->range - 1, 0));
        t.pitchmin = lo;
        t.pitchmax = hi;
        t.corrects = t.deps = -1;
    }

    // Ties a bone to a pitch target set earlier, so the script has to call pitchtarget for the
    // target bone first. As there, a second call for the same bone is ignored.
    static void pitchcorrect(lua::lua_Engine &e)
    {
        const char *bone = formatcommands::text(e, 1), *targetbone = formatcommands::text(e, 2);
        float scale = e.get<float>(3), lo = e.get<float>(4), hi = e.get<float>(5);
        animmodel::part *p = meshpart();
        if(!p) return;
        skeleton *skel = skelof(p);
        int i = skel->findbone(bone);
        if(i < 0)
        {
            conoutf("\frcould not find bone %s to pitch correct", bone);
            return;
        }
        if(skel->findpitchcorrect(i) >= 0) return;
        int j = skel->findbone(targetbone), t = j >= 0 ? skel->findpitchtarget(j) : -1;
        if(t < 0)
        {
            conoutf("\frcould not find pitch target %s to pitch correct %s", targetbone, bone);
            return;
        }
        skelmodel::pitchcorrect c;
        memset((void *)&c, 0, sizeof(c));
        c.bone = i;
        // This is a position in pitchtargets, not a bone number, so it holds only while that list
        // keeps its order.
        c.target = t;
        c.parent = -1;
        c.pitchscale = scale;
        c.pitchmin = lo;
        c.pitchmax = hi;
        int pos = skel->pitchcorrects.length();
        // Keeps the list sorted by bone: with bones 2, 5 and 9, a new 7 goes in at position 2,
        // before the 9. If no larger bone is found, pos is still the length and the entry goes to
        // the end.
        loopv(skel->pitchcorrects) if(skel->pitchcorrects[i].bone >= c.bone) { pos = i; break; }
        skel->pitchcorrects.insert(pos, c);
    }

    // A pattern may match several animations; each gets an entry of its own for the same frames.
    // The pattern is tried before the file is loaded, so one that matches nothing costs no
    // loading.
    static void anim(lua::lua_Engine &e)
    {
        const char *pattern = formatcommands::text(e, 1), *animfile = formatcommands::text(e, 2);
        float speed = e.get<float>(3);
        int priority = e.get<int>(4);
        animmodel::part *p = base::lastpart();
        if(!p) return;
        vector<int> anims;
        findanims(pattern, anims);
        if(anims.empty())
        {
            conoutf("could not find animation %s", pattern);
            return;
        }
        if(!p->meshes) return;
        skelmodel::skelanimspec *sa = loadanim(p, animfile, false);
        if(!sa) return;
        loopv(anims) addanim(p, anims[i], sa->frame, sa->range, speed, priority);
    }

    static void addanim(animmodel::part *p, int num, int frame, int range, float speed, int priority)
    {
        // Animations go to the newest anim part, so a script gives the animations of one part
        // before it calls animpart for the next.
        int animpart = p->numanimparts - 1;
        if(animpart < 0 || animpart >= MAXANIMPARTS) return;
        // Checked here so that only ranges the meshes really have get into the lists calcanim
        // picks from.
        if(frame < 0 || range <= 0 || !p->meshes || !p->meshes->hasframes(frame, range))
        {
            conoutf("invalid frame %d, range %d in model %s", frame, range, p->model->name());
            return;
        }
        vector<animmodel::animspec> *list = p->animlist(animpart, num, true);
        if(!list) return;
        // Adding to the same animation again does not replace the first entry but makes a further
        // variant, among which calcanim picks by seed and time.
        animmodel::animspec &added = list->add();
        added.frame = frame;
        added.range = range;
        // In frames per second: calcanim turns 25 into 40 ms per frame. At 0 or below it keeps the
        // speed it had already set.
        added.speed = speed;
        added.priority = priority;
    }

    // Builds a bone mask from a text of bone names and starts a new anim part with it. One unknown
    // name drops the whole mask, so no part is made from half of it.
    static void animpart(lua::lua_Engine &e)
    {
        const char *maskstr = formatcommands::text(e, 1);
        animmodel::part *p = base::lastpart();
        if(!p) return;
        skelpart *sp = (skelpart *)p;
        vector<char *> words;
        formatcommands::splitwords(maskstr, words);
        vector<ushort> bonemask;
        bool found = true;
        loopv(words)
        {
            char *word = words[i];
            // A leading "!" marks a bone as excluded. For a name with blanks it belongs inside the
            // quotes, as splitwords would otherwise break the name at the blank.
            bool excluded = *word == '!';
            int bone = findbone(p, excluded ? word + 1 : word);
            if(bone < 0)
            {
                conoutf("could not find bone %s for anim part mask [%s]", word, maskstr);
                found = false;
                break;
            }
            bonemask.add(ushort(bone | (excluded ? BONEMASK_NOT : 0)));
        }
        // Frees the words on both paths, which is why the loop above breaks on an error instead of
        // returning.
        words.deletearrays();
        if(!found) return;
        std::sort(bonemask.getbuf(), bonemask.getbuf() + bonemask.length());
        // Added after the sort, so that the end mark is sure to be last.
        bonemask.add(BONEMASK_END);
        if(!sp->addanimpart(bonemask.getbuf())) conoutf("too many animation parts");
    }

    // Records a correction for one bone in the loader, not in the skeleton. The bone is looked up
    // by name, so the part must be loaded already.
    static void adjust(lua::lua_Engine &e)
    {
        const char *bone = e.get<const char *>(1);
        float yaw = e.get<float>(2), pitch = e.get<float>(3), roll = e.get<float>(4);
        vec translate(e.get<float>(5), e.get<float>(6), e.get<float>(7));
        animmodel::part *p = base::lastpart();
        if(!p || !bone) return;
        int i = findbone(p, bone);
        if(i < 0)
        {
            conoutf("could not find bone %s to adjust", bone);
            return;
        }
        while(!loader::adjustments.inrange(i)) loader::adjustments.add(skeladjustment());
        // The list is indexed by bone number; the loop above fills any gap with default entries. A
        // second call for the same bone replaces the first. The translation is stored at a quarter
        // of the script's value: 4, 0, 8 becomes 1, 0, 2.
        loader::adjustments[i] = skeladjustment(yaw, pitch, roll, translate.div(4));
    }
};

// The rows for a format's command table, which C fills with its static functions. A skelcommands
// type can serve as C for both macros, since it inherits the shared commands.
#define SKELCOMMANDS(C) \
    { "load", C::load }, { "tag", C::tag }, { "pitch", C::pitch }, { "pitchtarget", C::pitchtarget }, \
    { "pitchcorrect", C::pitchcorrect }, { "anim", C::anim }, { "animpart", C::animpart }, { "adjust", C::adjust }

// The commands of every format, in the tables' order.
#define MODELCOMMANDS(C) \
    { "dir", C::dir }, { "skin", C::skintex }, { "spec", C::spec }, { "ambient", C::ambient }, { "glow", C::glow }, \
    { "glare", C::glare }, { "alphatest", C::alphatest }, { "alphablend", C::alphablend }, \
    { "cullface", C::cullface }, { "envmap", C::envmap }, { "bumpmap", C::bumpmap }, \
    { "fullbright", C::fullbright }, { "shader", C::shader }, { "scroll", C::scroll }, { "noclip", C::noclip }, \
    { "link", C::link }

#endif
