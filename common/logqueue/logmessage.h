#pragma once
// Writing to the numbered log queues (wirekit/comm/logqueue.h): one line
// per call, "<yyyymmdd hhmmss> <module>: <message>", time in UTC, into the
// queue's file of the day ("<log directory><file><yyyymmdd>"; a file that
// begins with "/" ignores the directory). A queue that is unknown or fails
// hands the line to the error log; when the error log fails too, or the
// configuration cannot be read, the process ends with exit code 1.
// Folders made for the files are 0700, the files 0600.
//
// Not thread-safe: one formatting buffer serves the whole process and the
// queue records change in place, so call from one thread at a time.
#include <cstdint>
#include <cstdio>

#include "common/export.h"

struct LogQueue;

// Formats into the shared 65,536-character buffer (longer texts are cut,
// with an error line) and writes it as LogMessage does.
COMMON_API void logMessageF(long queue, const char* module, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes one line; an empty or missing module or message is written as
// "Unknown Module" or "Empty Message".
COMMON_API void LogMessage(const char* module, long queue, const char* message);

// The open file of a queue record, replaced by the day's file at the first
// call after UTC midnight of the installed clock; null (with an error line)
// when it cannot be opened, and the next call tries again.
COMMON_API FILE* GetLogFile(LogQueue& queue);
