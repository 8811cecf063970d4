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

    void log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static inline bool should_log(int level) { return level >= current_level; }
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
