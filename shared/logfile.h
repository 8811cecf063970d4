// Where the program's log lines go: a file in the home directory, or
// standard output when there is none.
#ifndef KORVEX_LOGFILE_H
#define KORVEX_LOGFILE_H

#include <cstdarg>

// Closes any open log file, then opens name for writing (through the home
// directory). With no name, or when the file cannot be opened, the log is
// standard output. Either way it is line-buffered.
void setlogfile(const char *name);
void closelogfile();

// Writes the formatted text and a line break to the log.
void logoutf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logoutfv(const char *fmt, va_list args);

#endif
