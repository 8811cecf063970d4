// Making the current map ready for upload from Lua: the map script must
// compile, then the map file and the entities file of the map's folder are
// written; and the network family's other call, the map restart request.
#include "maptest.h"
#include "backups.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "editing_system.h"
#include "logic_system.h"
#include "outbox.h"
#include "scriptcall.h"

#include <ctime>
#include <dirent.h>

namespace
{
    using namespace maptest;
    using testsupport::fileexists;
    using testsupport::readfile;
    using testsupport::writefile;

    const char MAPID[] = "base/uploadtest.tar.gz";

    struct upload : maptest
    {
        std::string output;

        void SetUp() override
        {
            maptest::SetUp();
            lua::engine.destroy();
            capturestdout([] { lua::engine.create(); });
            ASSERT_TRUE(lua::engine.hashandle());
            setmapid(MAPID);
            testsupport::shell("mkdir -p '" + folder() + "'");
        }

        void TearDown() override
        {
            setmapid(nullptr);
            capturestdout([] { LogicSystem::clear(); });
            lua::engine.pop(0);
            maptest::TearDown();
        }

        static void setmapid(const char *id)
        {
            DELETEA(world::curr_map_id);
            if(id) world::curr_map_id = newstring(id);
        }

        std::string folder() const { return home.file("data/base/uploadtest"); }
        std::string ogz() const { return folder() + "/map.ogz"; }
        std::string entsfile() const { return folder() + "/entities.json"; }
        void writescript(const std::string &text) { writefile(folder() + "/map.lua", text); }

        // Runs a chunk, keeping what it printed; its first result through
        // tostring, or "error: ...".
        std::string eval(const std::string &code)
        {
            return scriptrun::eval(code, output);
        }

        void addentity(const std::string &tags)
        {
            ASSERT_EQ(eval("local e = entity_store.new('logic_entity') e.state_data.tags = '" + tags + "' return e ~= nil"), "true")
                << output;
        }

        // Every file of the map's folder whose name ends in suffix.
        std::vector<std::string> backups(const std::string &suffix = ".bak") const
        {
            std::vector<std::string> found;
            DIR *d = opendir(folder().c_str());
            if(!d) return found;
            while(dirent *entry = readdir(d))
            {
                std::string name = entry->d_name;
                if(name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    found.push_back(name);
            }
            closedir(d);
            return found;
        }
    };

    TEST_F(upload, savesamapthatpassesgzipandreloads)
    {
        writescript("map_setting = 1\n");
        emptymap(11, true, nullptr, false);
        // An upper octant made solid tells the saved world from a new one.
        ASSERT_TRUE(isempty(worldroot[7]));
        solidfaces(worldroot[7]);
        EXPECT_EQ(eval("CAPI.do_upload()"), "") << output;

        ASSERT_TRUE(fileexists(ogz())) << output;
        EXPECT_EQ(testsupport::shell("gzip -t '" + ogz() + "'").status, 0);
        emptymap(10, true, nullptr, false);
        ASSERT_TRUE(loadmap("base/uploadtest/map")) << output;
        EXPECT_EQ(worldsize, 2048);
        EXPECT_FALSE(isempty(worldroot[7]));
        EXPECT_TRUE(isempty(worldroot[6]));
    }

    // The map script is compiled to check it, not run.
    TEST_F(upload, themapscriptdoesnotrun)
    {
        writescript("script_ran = true\n");
        eval("CAPI.do_upload()");
        EXPECT_TRUE(fileexists(ogz())) << output;
        EXPECT_EQ(eval("return script_ran"), "nil");
    }

    struct refusal
    {
        const char *what;
        const char *mapid;
        const char *script;    // null: no map.lua at all
        const char *shown;     // part of the message shown
    };

    const refusal refusals[] =
    {
        { "a script that does not compile", MAPID, "local = 3\n", "Compilation failed: " },
        { "an unfinished script", MAPID, "function f()\n", "'end' expected" },
        { "no map script", MAPID, nullptr, "cannot open" },
        { "no current map", nullptr, "x = 1\n", "There is no current map to upload." },
        { "a map id of another form", "base/uploadtest.zip", "x = 1\n", "There is no current map to upload." },
    };

    TEST_F(upload, nothingissavedwhenthescriptcannotbechecked)
    {
        for(const refusal &r : refusals)
        {
            SCOPED_TRACE(r.what);
            output.clear();
            testsupport::shell("rm -f '" + folder() + "'/*");
            if(r.script) writescript(r.script);
            setmapid(r.mapid);
            addentity("kept");
            EXPECT_EQ(eval("CAPI.do_upload()"), "") << output;
            EXPECT_NE(output.find("Compilation failed"), std::string::npos) << output;
            EXPECT_NE(output.find(r.shown), std::string::npos) << output;
            EXPECT_FALSE(fileexists(ogz()));
            EXPECT_FALSE(fileexists(entsfile()));
            EXPECT_FALSE(fileexists(home.file("data/base/untitled.ogz")));
            eval("entity_store.entities = {}");
        }
    }

    // The edits are safe once the map and its entities are both written:
    // only then is nothing left unsaved (and a quit ends at once).
    TEST_F(upload, asavedmapleavesnothingunsaved)
    {
        struct { const char *what, *script, *prepare; bool saved; } cases[] =
        {
            { "a map and its entities written", "x = 1\n", "", true },
            { "a script that does not compile", "local = 3\n", "", false },
            { "entities that cannot be written", "x = 1\n", "entity_store.save_entities = function() return nil end", false },
        };
        for(const auto &c : cases)
        {
            writescript(c.script);
            eval(c.prepare);
            EditingSystem::madeChanges = true;
            eval("CAPI.do_upload()");
            EXPECT_EQ(EditingSystem::madeChanges, !c.saved) << c.what << "\n" << output;
        }
        EditingSystem::madeChanges = false;
    }

    TEST_F(upload, entitiesareproperjsonandthepreviousfileiskept)
    {
        writescript("x = 1\n");
        addentity("first");
        eval("CAPI.do_upload()");
        ASSERT_TRUE(fileexists(entsfile())) << output;
        EXPECT_EQ(testsupport::shell("python3 -m json.tool '" + entsfile() + "' >/dev/null").status, 0);
        std::string first = readfile(entsfile());
        EXPECT_NE(first.find("\"logic_entity\""), std::string::npos) << first;
        EXPECT_NE(first.find("first"), std::string::npos) << first;
        EXPECT_TRUE(backups().empty());

        eval("entity_store.entities[1].state_data.tags = 'second'");
        int before = int(time(nullptr));
        eval("CAPI.do_upload()");
        int after = int(time(nullptr));
        std::string second = readfile(entsfile());
        EXPECT_NE(second.find("second"), std::string::npos) << second;
        EXPECT_EQ(testsupport::shell("python3 -m json.tool '" + entsfile() + "' >/dev/null").status, 0);

        std::vector<std::string> kept = backups();
        ASSERT_EQ(kept.size(), 1u);
        const std::string prefix = "entities.json-", suffix = ".bak";
        ASSERT_GT(kept[0].size(), prefix.size() + suffix.size()) << kept[0];
        std::string digits = kept[0].substr(prefix.size(), kept[0].size() - prefix.size() - suffix.size());
        ASSERT_EQ(kept[0], prefix + digits + suffix);
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << kept[0];
        int seconds = std::stoi(digits);
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(readfile(folder() + "/" + kept[0]), first);
    }

    // Every upload keeps the map and the entities it replaces, but only the
    // newest few of each stay, and what a killed upload left goes.
    TEST_F(upload, manyuploadskeeponlythenewestbackups)
    {
        writescript("x = 1\n");
        addentity("first");
        writefile(ogz() + ".tmp", "a save killed half way");
        writefile(folder() + "/map_77.BAK.tmp", "a backup killed half way");
        const int uploads = KEEPBACKUPS + 4;
        for(int i = 0; i < uploads; i++)
        {
            totalmillis = 100 + i;
            eval("entity_store.entities[1].state_data.tags = 'upload " + std::to_string(i) + "'");
            eval("CAPI.do_upload()");
        }
        EXPECT_NE(readfile(entsfile()).find("upload " + std::to_string(uploads - 1)), std::string::npos);
        std::vector<std::string> entities = backups(".bak"), maps = backups(".BAK");
        EXPECT_EQ(entities.size(), size_t(KEEPBACKUPS));
        ASSERT_EQ(maps.size(), size_t(KEEPBACKUPS));
        for(const std::string &m : maps) EXPECT_GE(std::stoi(m.substr(4)), 100 + uploads - KEEPBACKUPS) << m;
        // The newest entity backup holds the upload before the last.
        bool previous = false;
        for(const std::string &e : entities)
            previous |= readfile(folder() + "/" + e).find("upload " + std::to_string(uploads - 2)) != std::string::npos;
        EXPECT_TRUE(previous);
        EXPECT_TRUE(backups(".tmp").empty()) << backups(".tmp").front();
    }

    // A light made in the editor reaches the client as the server sends it:
    // its class, place and attributes. The editor moves it and changes an
    // attribute of its world entity; the export saves it as it stands, and
    // loading the file (as the server loads a map) puts it back there.
    TEST_F(upload, anentitykeepsitsplaceandattributesthroughexportandreload)
    {
        emptymap(10, true, nullptr, false);
        ASSERT_EQ(eval("return entity_store.add('light', 10, { _type = 1, x = 100.5, y = 200, z = 300, "
                       "attr1 = 64, attr2 = 10, attr3 = 20, attr4 = 30 }) ~= nil"), "true") << output;
        CLogicEntity *light = LogicSystem::getLogicEntity(10);
        ASSERT_TRUE(light && light->staticEntity);
        extentity *e = light->staticEntity;
        EXPECT_EQ(e->o, vec(100.5f, 200, 300));
        // The editor's drag and attribute edit change the world entity,
        // then the drag tells the store where the entity ended up.
        e->o = vec(110, 200, 300.25f);
        e->attr2 = 99;
        eval("entity_store.get(10).position = {110, 200, 300.25}");

        ASSERT_TRUE(world::export_ents("entities.json")) << output;
        std::string text = readfile(entsfile());
        EXPECT_NE(text.find("[10, \"light\", {\"attr1\": 64, \"attr2\": 99, \"attr3\": 20, \"attr4\": 30, "
                            "\"position\": [110, 200, 300.25]}]"), std::string::npos) << text;

        eval("entity_store.del_all()");
        ASSERT_EQ(LogicSystem::getLogicEntity(10), nullptr);
        EXPECT_EQ(eval("return entity_store.load_entities([==[" + text + "]==])"), "1") << output;
        light = LogicSystem::getLogicEntity(10);
        ASSERT_TRUE(light && light->staticEntity);
        e = light->staticEntity;
        EXPECT_EQ(e->type, ET_LIGHT);
        EXPECT_EQ(e->o, vec(110, 200, 300.25f));
        EXPECT_EQ(std::vector<int>({ e->attr1, e->attr2, e->attr3, e->attr4 }), std::vector<int>({ 64, 99, 20, 30 }));
    }

    struct badexport
    {
        const char *what;
        const char *save;    // the entity store's save_entities
    };

    const badexport badexports[] =
    {
        { "no text", "function() end" },
        { "a table", "function() return {} end" },
        { "an error", "function() error('broken store') end" },
    };

    // The entities file as it stood is worth more than an empty one.
    TEST_F(upload, anexportwithouttextleavesthefileasitwas)
    {
        writefile(entsfile(), "[\n[1, \"logic_entity\", {}]\n]\n");
        for(const badexport &b : badexports)
        {
            SCOPED_TRACE(b.what);
            eval(std::string("entity_store.save_entities = ") + b.save);
            EXPECT_FALSE(world::export_ents("entities.json"));
            EXPECT_EQ(readfile(entsfile()), "[\n[1, \"logic_entity\", {}]\n]\n");
            EXPECT_TRUE(backups().empty());
        }
    }

    // A save writes the map and its entities or neither: whatever keeps
    // the entity store from giving its text (a broken store, a frame hook
    // that ran out of its budget) leaves the previous pair whole.
    TEST_F(upload, asavethatcannotwriteitsentitieswritesneitherfile)
    {
        writescript("x = 1\n");
        emptymap(10, true, nullptr, false);
        addentity("first");
        eval("CAPI.do_upload()");
        ASSERT_TRUE(fileexists(ogz()) && fileexists(entsfile())) << output;
        const std::string map = readfile(ogz()), ents = readfile(entsfile());
        eval("intact_save_entities = entity_store.save_entities");
        solidfaces(worldroot[7]);
        auto keptpair = [&](const char *what) {
            SCOPED_TRACE(what);
            EXPECT_EQ(readfile(ogz()), map);
            EXPECT_EQ(readfile(entsfile()), ents);
            EXPECT_TRUE(backups().empty());
            EXPECT_TRUE(backups(".BAK").empty());
            EXPECT_TRUE(backups(".tmp").empty());
            EXPECT_NE(output.find("the entity store gave no text"), std::string::npos) << output;
            EXPECT_NE(output.find("The map was not saved"), std::string::npos) << output;
        };
        for(const badexport &b : badexports)
        {
            output.clear();
            eval(std::string("entity_store.save_entities = ") + b.save);
            eval("CAPI.do_upload()");
            keptpair(b.what);
        }
        // A frame hook's budget bounds the export it calls: many entities
        // take the store past it.
        output.clear();
        eval("entity_store.save_entities = intact_save_entities\n"
             "for i = 1, 5000 do entity_store.new('logic_entity').state_data.tags = 'many' end\n"
             "entity_store.start_frame = function() CAPI.do_upload() end");
        output += capturestdout([] { scriptcall(STORE, "start_frame").perframe().run(0); });
        keptpair("a frame hook out of its budget");
    }

    TEST_F(upload, exportsstayinthemapfolder)
    {
        const char *names[] = { "../escaped.json", "sub/entities.json", "..", ".", "", nullptr };
        for(const char *name : names)
        {
            SCOPED_TRACE(name ? name : "(null)");
            EXPECT_FALSE(world::export_ents(name));
        }
        EXPECT_FALSE(fileexists(home.file("data/base/escaped.json")));
        EXPECT_TRUE(world::export_ents("other.json"));
        EXPECT_TRUE(fileexists(folder() + "/other.json"));
    }

    TEST_F(upload, restartmapasksthewholeserver)
    {
        sendtap::clear();
        sendtap::recording = true;
        eval("CAPI.restart_map()");
        sendtap::recording = false;
        ASSERT_EQ(sendtap::outbox.length(), 1);
        sendtap::sent &s = *sendtap::outbox[0];
        EXPECT_EQ(s.cn, -1);
        EXPECT_TRUE(s.reliable);
        ucharbuf p(s.data.getbuf(), s.data.length());
        EXPECT_EQ(getint(p), 1009);
        EXPECT_EQ(p.remaining(), 0);
        sendtap::clear();
    }
}
