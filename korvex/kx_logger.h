// Leveled diagnostics. A message is written when its level is at or above the
// current one; callers that build costly arguments ask should_log first.
#ifndef KORVEX_KX_LOGGER_H
#define KORVEX_KX_LOGGER_H

namespace logger
{
    enum loglevel { INFO = 0, DEBUG, WARNING, ERROR, INIT, OFF, LEVELNUM };

    extern const char *names[LEVELNUM];
    extern const int numbers[LEVELNUM];
    extern int current_level;
    extern int current_indent;

    // Scripts may log with any number: below INFO counts as INFO, above OFF
    // as OFF, so a level always names one of the six.
    static inline int clamplevel(int level)
    {
        return level < INFO ? INFO : (level > OFF ? OFF : level);
    }

    // Called on every frame and every script call: one comparison when the
    // message is dropped.
    static inline bool should_log(int level) { return clamplevel(level) >= current_level; }

    void log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // Refuses, with an ERROR message, numbers that are not a level.
    void setlevel(int level);
    void setlevel(const char *name);
    int name_to_num(const char *name);

    // While alive, and only when its level is logged, indents every log line
    // by four more spaces.
    struct logindent
    {
        bool done;
        explicit logindent(int level);
        ~logindent();
    };
}

#endif
