// Leveled diagnostics: one prefixed line per message on standard output,
// indented by the open logindent scopes. The client shows errors on its
// console instead, which writes them on to the log.
#include "cube.h"

namespace logger
{
    const char *names[LEVELNUM] = { "INFO", "DEBUG", "WARNING", "ERROR", "INIT", "OFF" };
    const int numbers[LEVELNUM] = { INFO, DEBUG, WARNING, ERROR, INIT, OFF };

    int current_level = WARNING;
    int current_indent = 0;

    // Longer messages are cut; the text is always terminated.
    enum { MESSAGESIZE = 4096 };

    static void writeindent()
    {
        for(int i = 0; i < current_indent; i++) fputs("    ", stdout);
    }

#ifdef CLIENT
    // The console takes the line as plain text: a percent sign in the
    // message must not be read as a conversion.
    static void writeerror(const char *name, const char *text, int len, const char *end)
    {
        char line[MESSAGESIZE + 16];
        snprintf(line, sizeof(line), "[[%s]] - %.*s%s", name, len, text, end);
        conoutf(CON_ERROR, "%s", line);
    }
#endif

    static void writeline(int level, const char *text, int len, const char *end)
    {
        writeindent();
#ifdef CLIENT
        if(level == ERROR) { writeerror(names[level], text, len, end); return; }
#endif
        printf("[[%s]] - ", names[level]);
        writelogtext(stdout, text, size_t(len));
        fputs(end, stdout);
    }

    // A message is one line with one line end, whatever its caller ended it
    // with; a message of several lines gives each its own indent and prefix,
    // so that every line of the log says where it comes from. What a message
    // quotes of a file, a script or a peer cannot write control bytes.
    static void writelines(int level, const char *message)
    {
        size_t len;
        const char *end = lineend(message, len);
        const char *stop = message + len;
        for(const char *at = message;;)
        {
            const char *next = static_cast<const char *>(memchr(at, '\n', stop - at));
            if(!next)
            {
                writeline(level, at, int(stop - at), end);
                return;
            }
            bool cr = next > at && next[-1] == '\r';
            writeline(level, at, int(next - at) - cr, cr ? "\r\n" : "\n");
            at = next + 1;
        }
    }

    void log(int level, const char *fmt, ...)
    {
        if(!should_log(level)) return;
        level = clamplevel(level);

        char message[MESSAGESIZE];
        va_list args;
        va_start(args, fmt);
        vsnprintf(message, sizeof(message), fmt, args);
        va_end(args);
        message[sizeof(message) - 1] = '\0';

        writelines(level, message);
        fflush(stdout);
    }

    void setlevel(int level)
    {
        if(level < 0 || level >= LEVELNUM)
        {
            log(ERROR, "no such loglevel: %d\n", level);
            return;
        }
        current_level = level;
        printf("<<< setting loglevel to %s >>>\n", names[level]);
        fflush(stdout);
    }

    void setlevel(const char *name)
    {
        setlevel(name_to_num(name));
    }

    int name_to_num(const char *name)
    {
        if(!name) name = "";
        for(int i = 0; i < LEVELNUM; i++)
            if(!strcmp(names[i], name)) return numbers[i];
        log(ERROR, "no such loglevel: %s\n", name);
        return INFO;
    }

    logindent::logindent(int level) : done(should_log(level))
    {
        if(done) current_indent++;
    }

    logindent::~logindent()
    {
        if(done) current_indent--;
    }
}
