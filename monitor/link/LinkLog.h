// The link floor's status lines ("Socket created", "TimeOut", ...). They go to
// the message log, which belongs to the window floor: it installs the two
// writers when it makes the log. Until then the lines go nowhere.
#ifndef VIGILON_LINK_LOG_H
#define VIGILON_LINK_LOG_H

typedef void (*LinkLogWriter)(const char* text);

// fromWorker takes whatever lock the log needs and wakes the log's thread;
// onLogThread is called on the thread that owns the log.
void setLinkLogWriters(LinkLogWriter fromWorker, LinkLogWriter onLogThread);

// A status line from a worker thread.
void linkLog(const char* text);
// A status line from the log's own thread (discovery runs there).
void linkStatus(const char* text);

#endif
