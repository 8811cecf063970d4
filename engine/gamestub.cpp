// Stand-in for the game module until it exists: one local player, no
// pause, no map requests beyond a log line, and no private edit mode.
#include "neighbours.h"

#define STANDIN __attribute__((weak))

namespace game
{
    STANDIN void parseoptions(vector<const char *> &args)
    {
        loopv(args) printf("parseoptions: %c\r\n", args[i][0] ? args[i][1] : ' ');
        fflush(stdout);
    }

    static dynent *localplayer = nullptr;

    STANDIN void initclient()
    {
        if(!localplayer) localplayer = new dynent;
    }

    STANDIN dynent *iterdynents(int i) { return i == 0 ? localplayer : nullptr; }
    STANDIN bool ispaused() { return false; }
    STANDIN void updateworld() {}

    STANDIN void changemap(const char *name)
    {
        logger::log(logger::INFO, "Client: Requesting map: %s\r\n", name);
    }

    STANDIN void toserver(char *text) {}
    STANDIN int clipconsole(int w, int h) { return 0; }
    STANDIN void loadconfigs() {}
    STANDIN const char *savedservers() { return nullptr; }
}

namespace ClientSystem
{
    STANDIN bool editingAlone = false;
    STANDIN CLogicEntity *playerLogicEntity = nullptr;

    STANDIN bool scenarioStarted() { return false; }
    STANDIN void frameTrigger(int curtime) {}
}

namespace GuiControl
{
    STANDIN void menuKeyClickTrigger() {}
}

STANDIN bool multiplayer(bool msg)
{
    if(ClientSystem::editingAlone) return false;
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}

// Colour codes (a form feed and the character after it) are dropped, white
// space kept only when asked for, other characters only when printable.
STANDIN void filtertext(char *dst, const char *src, bool whitespace, int len)
{
    for(int c = uchar(*src); c; c = uchar(*++src))
    {
        if(c == '\f')
        {
            if(!*++src) break;
            continue;
        }
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
        if(space ? !whitespace : (c < 0x20 || c > 0x7E)) continue;
        if(len-- <= 0) break;
        *dst++ = char(c);
    }
    *dst = '\0';
}
