// The server's log as a map load and a player's login leave it: every
// message is a line of its own whether its caller ended it or not, with the
// line end it was given and indented by its open scopes, and each progress
// bar of the load ends its line.
#include "serverflow.h"

#include <sstream>

using namespace serverflow;

namespace
{
    // The lines of a text, each without its "\n" (a "\r\n" leaves its "\r").
    std::vector<std::string> linesof(const std::string &text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for(std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    bool endswith(const std::string &text, const std::string &end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    bool hasline(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Where a log prefix ("[[LEVEL]] - ") starts in a line, or npos.
    size_t prefixat(const std::string &line, size_t from = 0)
    {
        for(const char *level : { "[[INFO]] - ", "[[DEBUG]] - ", "[[WARNING]] - ", "[[ERROR]] - ", "[[INIT]] - " })
        {
            size_t at = line.find(level, from);
            if(at != std::string::npos) return at;
        }
        return std::string::npos;
    }

    // A line that holds the start of a second message: a log prefix after
    // its indentation, or a carriage return before its end.
    bool holdstwo(const std::string &line)
    {
        size_t indent = line.find_first_not_of(' ');
        size_t prefix = prefixat(line);
        if(prefix != std::string::npos && (prefix != indent || indent % 4)) return true;
        if(prefix != std::string::npos && prefixat(line, prefix + 1) != std::string::npos) return true;
        size_t cr = line.find('\r');
        return cr != std::string::npos && cr + 1 != line.size();
    }
}

TEST(ServerLog, EveryMessageIsALineOfItsOwn)
{
    testserver server;
    // A map script that does not compile: its error is logged without a
    // line end of its caller's.
    ASSERT_TRUE(serverprocess::makemap(server.home.path, "t"));
    testsupport::writefile(server.home.file("data/base/t/map.lua"), "this is not lua\n");
    ASSERT_TRUE(server.start("base/t.tar.gz", { "-gDEBUG" }));
    player p;
    ASSERT_TRUE(joined(p, server.port)) << server.output();

    std::string out = server.output();
    std::vector<std::string> lines = linesof(out);
    for(const std::string &line : lines) EXPECT_FALSE(holdstwo(line)) << line;

    // The script error, ended by the logger.
    bool scripterror = false;
    for(const std::string &line : lines)
        if(line.rfind("[[ERROR]] - ", 0) == 0 && endswith(line, "map.lua:1: '=' expected near 'is'"))
            scripterror = true;
    EXPECT_TRUE(scripterror) << out;
    // The player's entity, inside the login's scope, with no line end of
    // its caller's; the message after it, with its own "\r\n".
    EXPECT_TRUE(hasline(lines, "    [[DEBUG]] - Creating player entity: player, " + std::to_string(p.cn))) << out;
    EXPECT_TRUE(hasline(lines, "[[DEBUG]] - Finishing loading of the world...\r")) << out;
    // The load's progress, a bar a line.
    EXPECT_TRUE(hasline(lines, "|----------| loading octree...\r")) << out;
    EXPECT_TRUE(hasline(lines, "|----------| clearing world...\r")) << out;
}
