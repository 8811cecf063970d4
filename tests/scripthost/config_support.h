// A script host whose home directory is a fresh folder, so that written
// configurations land there, and helpers to look at what was written.
#ifndef KORVEX_TEST_CONFIG_SUPPORT_H
#define KORVEX_TEST_CONFIG_SUPPORT_H

#include "scripthost.h"

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

struct ConfigTest : ScriptHost
{
    testsupport::tempdir home;
    string savedhome;

    void SetUp() override
    {
        ScriptHost::SetUp();
        copystring(savedhome, homedir);
        ASSERT_NE(sethomedir(home.path.c_str()), nullptr);
    }

    void TearDown() override
    {
        copystring(homedir, savedhome);
        ScriptHost::TearDown();
    }

    // A new script state, as at the next start of the program.
    void freshstate()
    {
        lua::engine.destroy();
        capturestdout([] { lua::engine.create(); });
    }

    // The file without the lines of variables that belong to other units or
    // tests: section lines, blank lines and lines that mention a marker.
    static std::string testlines(const std::string &text, const std::vector<std::string> &markers)
    {
        std::istringstream in(text);
        std::string line, kept;
        while(std::getline(in, line))
        {
            bool mine = line.empty() || line.rfind("--", 0) == 0;
            for(const std::string &m : markers) mine = mine || line.find(m) != std::string::npos;
            if(mine) kept += line + "\n";
        }
        return kept;
    }

    // Whether the lines after the section header up to the next blank line
    // are in byte order of their names.
    static bool sortedsection(const std::string &text, const std::string &header)
    {
        size_t at = text.find(header);
        if(at == std::string::npos) return false;
        std::istringstream in(text.substr(at + header.size()));
        std::string line, previous;
        while(std::getline(in, line) && !line.empty())
        {
            std::string name = line.substr(0, line.find(' '));
            if(name < previous) return false;
            previous = name;
        }
        return true;
    }
};

#endif
