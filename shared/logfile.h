// Where the program's log lines go: a file in the home directory, or
// standard output when there is none.
#ifndef KORVEX_LOGFILE_H
#define KORVEX_LOGFILE_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Closes any open log file, then opens name for writing (through the home
// directory). With no name, or when the file cannot be opened, the log is
// standard output. Either way it is line-buffered.
void setlogfile(const char *name);
void closelogfile();

// Writes the formatted text to the log as one line: the text's own line end
// is kept ("\r\n" stays), a missing one is added, and a doubled one is
// written once.
void logoutf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logoutfv(const char *fmt, va_list args);

// Writes len bytes of a log line's text, which may have come from a file, a
// script or a peer: every control byte but the tab, a colour code's form
// feed (and the line feed, with lines set) is written as a visible escape
// ("\x1b"), the C1 controls in their UTF-8 form too, so that no text can
// end the line early, go back over it or colour what follows. The writers
// of log lines put their texts through it and write the line ends
// themselves.
void writelogtext(FILE *f, const char *text, size_t len, bool lines = false);

// Every writer of log lines ends a message the same way, whatever its caller
// wrote. Sets len to the length of text without its trailing run of carriage
// returns and line feeds, and returns the line end to write after it: "\r\n"
// when that run held a carriage return, else "\n".
const char *lineend(const char *text, size_t &len);

#endif
