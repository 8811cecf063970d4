/*
 * Runs a map script in a real server process and picks its tagged lines out of the printed text,
 * holds the tables of script function names, and sets up the capture of outgoing messages. A test
 * hands its script to runmapscript and passes the returned text to tagged. The name tables are
 * fixed data, which stubs flattens in table order. The recording fixture switches global state in
 * sendtap, so its SetUp and TearDown belong together.
 */
#include "serverapi.h"
#include "outbox.h"

#include <csignal>
#include <cstring>

namespace serverapi
{
    std::string runmapscript(const std::string &home, const std::string &name, const std::string &script,
                             const std::vector<std::string> &options)
    {
        if(!serverprocess::makemap(home, name)) return "";
        // The script goes in after makemap has made the world and before the server starts, so
        // that it is there when the map loads.
        testsupport::writefile(home + "/data/base/" + name + "/map.lua", script);
        int port = rawnet::freeport();
        // For the name "t" this gives "-mbase/t.tar.gz"; the caller's options follow it.
        std::vector<std::string> args = { "-mbase/" + name + ".tar.gz" };
        args.insert(args.end(), options.begin(), options.end());
        auto server = serverprocess::start(home, port, args);
        bool loaded = server->waitfor("[[MAP LOADING]] - Success.", 60);
        // The server is stopped whether or not the map loaded, and its output is read only after
        // that.
        server->stop(SIGTERM, 20);
        return loaded ? server->output : "";
    }

    // The tag may stand anywhere in a line, even at the end of a longer word. The space in the key
    // keeps "T" from matching "T2 5".
    std::vector<std::string> tagged(const std::string &output, const std::string &tag)
    {
        std::vector<std::string> found;
        std::string key = tag + " ";
        // The search resumes one character past the last match, so "T a T b" gives two entries, "a
        // T b" and "b".
        for(size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1))
        {
            size_t end = output.find_first_of("\r\n", at);
            // For "T 12\r\n" the key has 2 characters and the line ends at 4, so 4 - 0 - 2 leaves
            // "12". A last line without an end is taken whole.
            found.push_back(output.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size()));
        }
        return found;
    }

    // The member count covers the whole family, the list only its stubs: "sound" has 5 members and
    // 4 stubs, "blend" has none. The stub test expects 141 names in total, so a name added or
    // dropped here changes that number too.
    const std::vector<family> &families()
    {
        static const std::vector<family> table =
        {
            { "base", 42, { "keymap", "registersound", "resetsound", "quit", "force_quit", "resetgl", "glext", "getfps",
                            "getwallclock", "screenshot", "movie", "showscores", "toggleconsole", "conskip",
                            "miniconskip", "clearconsole", "bind", "getbind", "searchbinds", "prompt", "history",
                            "onrelease" } },
            { "entity", 75, { "get_target_entity_uid" } },
            { "world", 39, { "gettargetpos", "gettargetent", "map", "hasmap" } },
            { "sound", 5, { "playsoundname", "stopsoundname", "music", "preloadsound" } },
            { "model", 42, { "rendermodel" } },
            { "tex", 20, { "texturereset", "texture", "materialreset", "compactvslots", "fixinsidefaces", "autograss",
                           "texscroll", "texoffset", "texrotate", "texscale", "texlayer", "texalpha", "texcolor",
                           "texffenv", "reloadtex", "gendds", "flipnormalmapy", "mergenormalmaps", "filltexlist",
                           "getnumslots" } },
            { "shaders", 19, { "shader", "variantshader", "setshader", "altshader", "fastshader", "defershader",
                               "forceshader", "isshaderdefined", "isshadernative", "setvertexparam", "setpixelparam",
                               "setuniformparam", "setshaderparam", "defvertexparam", "defpixelparam",
                               "defuniformparam", "addpostfx", "setpostfx", "clearpostfx" } },
            { "parthud", 16, { "adddecal", "particle_splash", "regular_particle_splash", "particle_fireball",
                               "particle_explodesplash", "particle_flare", "particle_flying_flare", "particle_trail",
                               "particle_flame", "adddynlight", "particle_meter", "particle_text",
                               "client_damage_effect", "showhudrect", "showhudimage", "showhudtext" } },
            { "gui", 4, { "font", "fontoffset", "fontchar", "menukeyclicktrig" } },
            { "edit", 69, { "requestprivedit", "hasprivedit", "calclight", "patchlight", "clearlightmaps", "dumplms",
                            "recalc" } },
            { "blend", 15, {} },
            { "messages", 13, {} },
            { "input", 13, { "mouse1click", "mouse2click", "mouse3click", "turn_left", "turn_right", "look_down",
                             "look_up", "backward", "forward", "left", "right", "jump", "set_targeted_entity" } },
            { "textedit", 15, { "textlist", "textshow", "textfocus", "textprev", "textmode", "textsave", "textload",
                                "textinit", "textcopy", "textpaste", "textmark", "textselectall", "textclear",
                                "textcurrentline", "textexec" } },
            { "network", 12, { "connect", "do_upload", "restart_map" } },
            { "camera", 12, { "forcecam", "forcepos", "forceyaw", "forcepitch", "forceroll", "forcefov", "resetcam",
                              "getcam", "caminc", "camdec", "mouselook", "characterview" } },
        };
        return table;
    }

    // Kept apart from the families table, so stubs does not return these names.
    const std::vector<std::string> UIFAMILY =
    {
        "showui", "hideui", "replaceui", "uialign", "uiclamp", "uiwinmover", "uitag", "uivlist", "uihlist", "uitable",
        "uispace", "uifill", "uiclip", "uiscroll", "uihscrollbar", "uivscrollbar", "uiscrollbutton", "uihslider",
        "uivslider", "uisliderbutton", "uioffset", "uibutton", "uicond", "uicondbutton", "uitoggle", "uiimage",
        "uislotview", "uialtimage", "uicolor", "uimodcolor", "uistretchedimage", "uicroppedimage",
        "uiborderedimage", "uilabel", "uisetlabel", "uivarlabel", "uitexteditor", "uifield", "clearchanges",
        "applychanges", "getchanges",
    };

    std::vector<std::string> stubs()
    {
        std::vector<std::string> all;
        for(const family &f : families()) all.insert(all.end(), f.stubs.begin(), f.stubs.end());
        return all;
    }

}


void recordedsends::SetUp()
{
    serverscript::SetUp();
    // Drops anything the base set-up left in the outbox, so a test sees its own sends only.
    sendtap::clear();
    sendtap::recording = true;
    sendtap::numclients = 3;
}

void recordedsends::TearDown()
{
    // Undone before the base tears down, since these settings are global and would reach the next
    // test.
    sendtap::recording = false;
    sendtap::numclients = 0;
    sendtap::clear();
    serverscript::TearDown();
}
