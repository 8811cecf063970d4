// Text that came from a file, a script or a peer reaches the log with its
// control bytes shown, never written: no escape sequence colours the
// terminal, no carriage return hides what the line said, and no line feed
// starts a line that looks like the program's own. The program's own line
// ends stay as they are.
#include "hardening.h"

#include <functional>

namespace
{
    // The class name found in a map's entities.json, with a C1 control in
    // UTF-8 and a carriage return beside its line feed and escape.
    const char *const FORGED = "x\n[[MAP LOADING]] - Forged line\x1b[31mRED\r\xc2\x9b" "2Jgone";

    // A byte written as it is that a terminal acts on: anything below space
    // but the tab, the line feed and the carriage return that ends a line;
    // DEL; a C1 control in UTF-8.
    std::string rawcontrol(const std::string &out)
    {
        for(size_t i = 0; i < out.size(); i++)
        {
            unsigned char c = out[i];
            bool lineend = c == '\n' || (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n');
            bool c1 = c == 0xC2 && i + 1 < out.size() && (unsigned char)out[i + 1] >= 0x80 && (unsigned char)out[i + 1] <= 0x9F;
            if((c < 0x20 && c != '\t' && !lineend) || c == 0x7F || c1) return "byte " + std::to_string(c) + " at " + std::to_string(i);
        }
        return "";
    }

    // Whether a line of out starts with the forged prefix.
    bool forgedline(const std::string &out)
    {
        return out.compare(0, 15, "[[MAP LOADING]]") == 0 || out.find("\n[[MAP LOADING]]") != std::string::npos;
    }

    struct writer
    {
        const char *name;
        std::function<void()> write;
        // Whether the text's own line feeds stay line feeds (in a line of
        // its own prefix, or in what a script prints as it likes).
        bool keepslines;
    };

    const std::vector<writer> &writers()
    {
        static const std::vector<writer> all =
        {
            { "a log line", [] { logger::log(logger::WARNING, "no entity class %s\r\n", FORGED); }, true },
            { "an error line", [] { logger::log(logger::ERROR, "no entity class %s\n", FORGED); }, true },
            { "a console line", [] { conoutf(CON_WARN, "unknown key \"%s\"", FORGED); }, false },
            { "a refused path", [] { makerelpath("data", (std::string("../../") + FORGED).c_str()); }, false },
            { "a script's log line", [] { scriptrun::eval("CAPI.log(CAPI.WARNING, forged)"); }, true },
            { "a script's print", [] { scriptrun::eval("print('printed', forged)"); }, true },
        };
        return all;
    }

    struct LogText : hardening
    {
        void SetUp() override
        {
            hardening::SetUp();
            lua::engine.push("forged").push(FORGED).setg();
        }
    };

    TEST_F(LogText, ControlBytesFromOutsideAreShownNotWritten)
    {
        for(const writer &w : writers())
        {
            SCOPED_TRACE(w.name);
            std::string out = capturestdout(w.write);
            EXPECT_EQ(rawcontrol(out), "") << out;
            EXPECT_NE(out.find("Forged line"), std::string::npos) << out;
            if(!w.keepslines) { EXPECT_FALSE(forgedline(out)) << out; }
        }
        // The program's own line end is written as it gave it.
        std::string own = capturestdout(writers()[0].write);
        EXPECT_EQ(own.substr(own.size() - 8), "2Jgone\r\n") << own;
    }
}
