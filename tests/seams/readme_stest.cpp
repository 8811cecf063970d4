// The README's "What it does not do" list against the build: every seam that
// a program still links as a stand-in is named in the list by the words its
// line in cmake/seams.cmake gives, no seam that is real everywhere is, and
// every entry of the list names at least one stand-in. With no stand-in
// left the list is empty, but the section is still there.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
    struct seam
    {
        std::string name, client, server, missing;
        bool standin() const { return client == "STANDIN" || server == "STANDIN"; }
    };

    std::vector<seam> seams()
    {
        std::vector<seam> all;
        std::istringstream in(testsupport::readfile(KORVEX_SEAMS_FILE));
        std::string line;
        while(std::getline(in, line))
        {
            seam s;
            std::istringstream fields(line);
            std::getline(fields, s.name, '\t');
            std::getline(fields, s.client, '\t');
            std::getline(fields, s.server, '\t');
            std::getline(fields, s.missing);
            all.push_back(s);
        }
        return all;
    }

    // The entries of the list, each with its continuation lines joined by
    // single spaces.
    std::vector<std::string> entries(const std::string &readme)
    {
        std::vector<std::string> list;
        size_t start = readme.find("## What it does not do");
        if(start == std::string::npos) return list;
        size_t end = readme.find("\n## ", start + 1);
        std::istringstream in(readme.substr(start, end == std::string::npos ? std::string::npos : end - start));
        std::string line;
        bool inentry = false;
        while(std::getline(in, line))
        {
            if(line.rfind("- ", 0) == 0)
            {
                list.push_back(line.substr(2));
                inentry = true;
            }
            else if(inentry && line.rfind("  ", 0) == 0) list.back() += " " + line.substr(2);
            else inentry = false;
        }
        return list;
    }

    bool mentions(const std::vector<std::string> &list, const std::string &words)
    {
        for(const std::string &entry : list) if(entry.find(words) != std::string::npos) return true;
        return false;
    }
}

TEST(Readme, EveryStandInIsListedAsNotDone)
{
    std::string readme = testsupport::readfile(std::string(KORVEX_SOURCE_DIR) + "/README.md");
    ASSERT_NE(readme.find("## What it does not do"), std::string::npos) << "README.md has no \"What it does not do\" section";
    std::vector<std::string> list = entries(readme);
    std::vector<seam> all = seams();
    bool anystandin = false;
    for(const seam &s : all) anystandin |= s.standin();
    if(anystandin)
    {
        EXPECT_FALSE(list.empty()) << "README.md has no \"What it does not do\" list";
    }
    for(const seam &s : all)
    {
        if(s.standin())
        {
            EXPECT_TRUE(mentions(list, s.missing))
                << "seam " << s.name << " is a stand-in, but README.md does not list \"" << s.missing << "\"";
        }
        else
        {
            EXPECT_FALSE(mentions(list, s.missing))
                << "seam " << s.name << " is real, but README.md still lists \"" << s.missing << "\" as not done";
        }
    }
}

TEST(Readme, EveryEntryNamesAStandIn)
{
    std::vector<std::string> list = entries(testsupport::readfile(std::string(KORVEX_SOURCE_DIR) + "/README.md"));
    std::vector<seam> all = seams();
    for(const std::string &entry : list)
    {
        bool named = false;
        for(const seam &s : all) if(s.standin() && entry.find(s.missing) != std::string::npos) named = true;
        EXPECT_TRUE(named) << "README.md lists as not done what no stand-in stands for: " << entry;
    }
}
