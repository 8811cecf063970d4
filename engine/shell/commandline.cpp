// The console's command line: one text field that scripts open, with an
// optional action and prompt; finished lines go into a history that the
// arrow keys recall and scripts can run again.
#include "console.h"
#include "cube.h"
#include "editor.h"
#include "input.h"
#include "kx_lua.h"
#include "platform.h"
#include "gameprotocol.h"

// consolekey() edits the text on key-down and finishes it on key-up, when releasekey() stores the
// line, closes the field and runs it. The open line lives in these globals, and each hline owns
// copies of them, so recalling an entry never alters the history. A commandpos of -1 puts the
// cursor at the end of the text, and a commandmillis of -1 means the field is closed.
string commandbuf = "";
int commandmillis = -1, commandpos = -1;
char *commandaction = nullptr, *commandprompt = nullptr;

VARP(maxhistory, 0, 1000, 10000);

static char *copyornull(const char *s) { return s ? newstring(s) : nullptr; }

// Null matches only null, so a line without an action differs from one whose action is empty.
static bool sametext(const char *a, const char *b)
{
    if(!a || !b) return a == b;
    return !strcmp(a, b);
}

// One finished command line.
struct hline
{
    char *buf, *action, *prompt;

    hline() : buf(newstring(commandbuf)), action(copyornull(commandaction)), prompt(copyornull(commandprompt)) {}
    ~hline()
    {
        delete[] buf;
        delete[] action;
        delete[] prompt;
    }

    bool iscurrent() const
    {
        return !strcmp(buf, commandbuf) && sametext(action, commandaction) && sametext(prompt, commandprompt);
    }

    void restore() const
    {
        copystring(commandbuf, buf);
        // A cursor that no longer falls on a character goes to the end: position 3 in "hi" becomes
        // -1.
        if(commandpos >= (int)strlen(commandbuf)) commandpos = -1;
        DELETEA(commandaction);
        DELETEA(commandprompt);
        commandaction = copyornull(action);
        commandprompt = copyornull(prompt);
    }

    void run() const;
};

static vector<hline *> history;
// The index of the recalled entry; history.length() stands for the new line after the newest one.
static int histpos = 0;

// The history goes with the program however it ends.
static struct historyowner
{
    ~historyowner()
    {
        history.deletecontents();
        DELETEA(commandaction);
        DELETEA(commandprompt);
    }
} historyowner;

// The action reads the entered text from the engine variable "commandbuf".
static void setcommandvar(const char *text)
{
    var::cvar *v = var::get("commandbuf");
    if(!v)
    {
        v = new var::cvar("commandbuf", text, true);
        var::regvar(v->name, v);
        return;
    }
    // A variable of another type under this name is left alone.
    if(v->type == VAR_S) v->set(text, true);
}

// An action takes precedence even if the text starts with a slash. Without one, "/foo" runs foo as
// script and plain text goes out as chat.
void hline::run() const
{
    if(action)
    {
        setcommandvar(buf);
        lua::engine.exec_discard(action, true, lua::onbehalf::user);
    }
    else if(buf[0] == '/') lua::engine.exec_discard(buf + 1, true, lua::onbehalf::user);
    else game::sendchat(buf);
}

// A null init closes the field, while an empty one opens it blank. The old action and prompt are
// freed before the new ones are copied, so the arguments must not point at commandaction or
// commandprompt.
void inputcommand(const char *init, const char *action, const char *prompt)
{
    commandmillis = init ? totalmillis : -1;
    SDL_EnableUNICODE(commandmillis >= 0 ? 1 : 0);
    if(!editmode) keyrepeat(commandmillis >= 0);
    copystring(commandbuf, init ? init : "");
    DELETEA(commandaction);
    DELETEA(commandprompt);
    commandpos = -1;
    if(action && action[0]) commandaction = newstring(action);
    if(prompt && prompt[0]) commandprompt = newstring(prompt);
}

// ---------------------------------------------------------------------------
// Editing keys

static int commandlen() { return (int)strlen(commandbuf); }

static void deleteat(int pos)
{
    // The count includes the terminator: deleting at 1 in "abc" moves two bytes, the c and the
    // zero.
    memmove(&commandbuf[pos], &commandbuf[pos + 1], commandlen() - pos);
}

static void insertchar(char c)
{
    int len = commandlen();
    // A full line drops the character, keeping room for the terminator.
    if(len >= MAXSTRLEN - 1) return;
    if(commandpos < 0)
    {
        commandbuf[len] = c;
        commandbuf[len + 1] = '\0';
        return;
    }
    // Typing b at position 1 of "ac" shifts the c and the terminator, giving "abc" with the cursor
    // at 2.
    memmove(&commandbuf[commandpos + 1], &commandbuf[commandpos], len - commandpos + 1);
    commandbuf[commandpos++] = c;
}

static void deletekey()
{
    if(commandpos < 0) return;
    deleteat(commandpos);
    if(commandpos >= commandlen()) commandpos = -1;
}

static void backspacekey()
{
    int len = commandlen();
    // At the end of the text, the character to remove is the last one.
    int pos = commandpos < 0 ? len : commandpos;
    if(pos <= 0) return;
    deleteat(pos - 1);
    if(commandpos > 0) commandpos--;
}

static void leftkey()
{
    if(commandpos > 0) commandpos--;
    else if(commandpos < 0 && commandlen() > 0) commandpos = commandlen() - 1;
}

static void rightkey()
{
    // The increment happens only when the cursor is inside the text; stepping past the last
    // character gives -1 again.
    if(commandpos >= 0 && ++commandpos >= commandlen()) commandpos = -1;
}

static void historykey(int dir)
{
    // The history may have shrunk since the last recall. Moving down stops at the newest entry and
    // doesn't bring back an empty line.
    histpos = min(histpos, history.length());
    if(dir < 0 && histpos > 0) history[--histpos]->restore();
    else if(dir > 0 && histpos + 1 < history.length()) history[++histpos]->restore();
}

static void presskey(int code, int cooked)
{
    switch(code)
    {
        // Swallowed here so that Return isn't typed as a character; the line is finished on
        // release.
        case SDLK_RETURN: case SDLK_KP_ENTER: break;
        case SDLK_HOME: if(commandbuf[0]) commandpos = 0; break;
        case SDLK_END: commandpos = -1; break;
        case SDLK_DELETE: deletekey(); break;
        case SDLK_BACKSPACE: backspacekey(); break;
        case SDLK_LEFT: leftkey(); break;
        case SDLK_RIGHT: rightkey(); break;
        case SDLK_UP: historykey(-1); break;
        case SDLK_DOWN: historykey(1); break;
        case SDLK_v:
            if(SDL_GetModState() & KMOD_CTRL)
            {
                pasteconsole();
                break;
            }
            // fall through: a plain v is typed
        default:
            // Only 8-bit characters fit the command line's text.
            if(cooked > 0 && cooked < 256) insertchar(char(cooked));
            break;
    }
}

// ---------------------------------------------------------------------------
// Finishing a line

// The entered line joins the history unless it repeats the newest entry.
static hline *remember()
{
    if(!history.empty() && history.last()->iscurrent()) return history.last();
    if(maxhistory && history.length() >= maxhistory)
    {
        // Makes room for the entry about to be added: with a limit of 10 and 12 entries, 3 go and
        // 9 remain. A limit of 0 keeps everything.
        int excess = history.length() - maxhistory + 1;
        loopi(excess) delete history[i];
        history.remove(0, excess);
    }
    return history.add(new hline);
}

static void releasekey(int code)
{
    bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
    if(!enter && code != SDLK_ESCAPE) return;
    // Must come before inputcommand(), which clears the text that the new entry copies.
    hline *h = enter && commandbuf[0] ? remember() : nullptr;
    histpos = history.length();
    inputcommand(nullptr);
    // Runs after the field is closed, so that a command can open a new one without it being closed
    // again.
    if(h) h->run();
}

void consolekey(int code, bool isdown, int cooked)
{
    if(isdown) presskey(code, cooked);
    else releasekey(code);
}

void history_(int *n)
{
    // Stops a recalled line that itself calls this function from recursing without end.
    static bool running = false;
    if(running || *n < 0 || *n >= history.length()) return;
    running = true;
    // Counts back from the newest: with 5 entries, 0 runs index 4 and 1 runs index 3.
    history[history.length() - *n - 1]->run();
    running = false;
}

void clearhistory()
{
    history.deletecontents();
    histpos = 0;
    inputcommand(nullptr);
}

void pasteconsole()
{
    char *text = platform::clipboardtext();
    if(!text) return;
    // Pasted text goes to the end of the line, wherever the cursor is.
    concatstring(commandbuf, text);
    delete[] text;
}
