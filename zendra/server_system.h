// The server program's own services in place of the client's shell: the
// keep-alive of its listening host while it is busy, and the text line its
// progress reports print.
#ifndef KORVEX_SERVER_SYSTEM_H
#define KORVEX_SERVER_SYSTEM_H

// Services the listening host once without waiting, when it exists, so
// that acknowledgements and pings keep flowing through a long map load.
void serverkeepalive();

// The progress line for fraction and caption: "|", ten cells of "#" (as
// many as whole tenths done) or "-", then "| caption" and a carriage return,
// so successive lines overwrite one another on a terminal. Returns the
// length written into buf (at most len - 1).
int formatprogress(char *buf, int len, float fraction, const char *caption);

#endif
