/*
 * Reduces a loaded model to plain numbers a test can compare, and wraps each test in setup and
 * cleanup around the model loader. A test loads by name, hands the result to countsof, which gets
 * the skeleton through skeletonof, and prints the counts with describe when they differ.
 */
#include "modeltest.h"
#include "models.h"
#include "packagedir.h"

#include <sstream>

namespace modeltest
{
    void usefixtures()
    {
        // Made once, and gone at exit before the list itself.
        static packagedir fixtures("tests/models/fixtures");
    }

    skelmodel::skeleton *skeletonof(animmodel *m)
    {
        // The skeletal check must come before the cast below, which holds only for skeletal
        // models; vertex models give null.
        if(!m || !m->skeletal() || m->parts.empty() || !m->parts[0]->meshes) return nullptr;
        return ((skelmodel::skelmeshgroup *)m->parts[0]->meshes)->skel;
    }

    counts countsof(animmodel *m)
    {
        counts c;
        // A model that failed to load gives no meshes and zero totals, not a crash.
        if(!m || m->parts.empty() || !m->parts[0]->meshes) return c;
        animmodel::meshgroup *g = m->parts[0]->meshes;
        loopv(g->meshes)
        {
            animmodel::mesh *mesh = g->meshes[i];
            meshcount mc;
            mc.name = mesh->name ? mesh->name : "";
            // Each mesh class keeps its own numverts and numtris, so the cast has to match the
            // model's kind.
            if(m->skeletal())
            {
                mc.verts = ((skelmodel::skelmesh *)mesh)->numverts;
                mc.tris = ((skelmodel::skelmesh *)mesh)->numtris;
            }
            else
            {
                mc.verts = ((vertmodel::vertmesh *)mesh)->numverts;
                mc.tris = ((vertmodel::vertmesh *)mesh)->numtris;
            }
            c.meshes.push_back(mc);
        }
        if(skelmodel::skeleton *s = skeletonof(m))
        {
            c.bones = s->numbones;
            c.frames = s->numframes;
            c.tags = s->tags.length();
            c.anims = s->skelanims.length();
        }
        else
        {
            // Bones and anims keep their zero defaults here.
            vertmodel::vertmeshgroup *vg = (vertmodel::vertmeshgroup *)g;
            c.frames = vg->numframes;
            c.tags = vg->numtags;
        }
        return c;
    }

    std::string describe(const counts &c)
    {
        std::ostringstream s;
        for(const meshcount &m : c.meshes) s << "mesh '" << m.name << "' " << m.verts << " verts " << m.tris << " tris; ";
        s << c.bones << " bones, " << c.frames << " frames, " << c.tags << " tags, " << c.anims << " anims";
        return s.str();
    }
}

void modelfixture::SetUp()
{
    modeltest::usefixtures();
    hardening::SetUp();
}

void modelfixture::TearDown()
{
    // Models go before the base teardown, and what clearing prints is dropped.
    capturestdout([] { clear_mdls(); });
    hardening::TearDown();
}

void modelfixture::writehome(const std::string &name, const std::string &contents)
{
    std::string file = home.file(name);
    testsupport::shell("mkdir -p '" + file.substr(0, file.rfind('/')) + "'");
    testsupport::writefile(file, contents);
}

animmodel *modelfixture::load(const std::string &name)
{
    model *m = nullptr;
    // Output adds up over all loads of one test.
    printed += capturestdout([&] { m = loadmodel(name.c_str()); });
    return (animmodel *)m;
}
