// Catches what a piece of code writes to standard output (file descriptor 1),
// so tests can compare the log lines the engine prints.
#ifndef KORVEX_TEST_STDOUTCAPTURE_H
#define KORVEX_TEST_STDOUTCAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "testsupport.h"

inline std::string capturestdout(const std::function<void()> &body)
{
    char name[] = "/tmp/korvex-stdout-XXXXXX";
    int fd = mkstemp(name);
    if(fd < 0) return "<capture failed>";
    fflush(stdout);
    int saved = dup(1);
    dup2(fd, 1);
    close(fd);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out = testsupport::readfile(name);
    unlink(name);
    return out;
}

// The text without the server's progress lines ("|##---...| caption" and a
// carriage return, and a line feed when the output is not a terminal), which
// long operations print there.
inline std::string withoutprogress(std::string text)
{
    for(size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at))
    {
        size_t end = text.find('\r', at);
        if(end == std::string::npos || end < at + 12 || text[at + 11] != '|' || text.find('\n', at) < end)
        {
            at++;
            continue;
        }
        if(end + 1 < text.size() && text[end + 1] == '\n') end++;
        text.erase(at, end + 1 - at);
    }
    return text;
}

#endif
