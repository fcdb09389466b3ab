#pragma once
// Debug options and error reports. The options file holds name=value lines
// that set debug fields of the process globals; names it does not know go
// to the caller. Error reports are written to the log "OLD" and sent as
// the message "ERROR" to every subscriber; one process-wide lock keeps the
// log line and the message of a report together.
#include <cstdarg>

#include "basekit/export.h"

// Reads the options file at path (a missing file does nothing). Names other
// than the debug fields of the globals go to other when one is given.
BASEKIT_API void xGetDebugOptions(const char* path, void (*other)(char* name, char* value));

// Formats at most 5,000 characters and logs them at debug level.
BASEKIT_API void dprintf2(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Logs "text (file: file, line: line)" at error level and sends the message
// "ERROR" with text as its one argument; returns 0.
BASEKIT_API int xErrorTxt2Debug(const char* text, const char* file, unsigned long line);

// Formats at most 5,000 characters, logs them at error level and sends the
// message "ERROR" with the text; returns 0.
BASEKIT_API int xErrorfDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, returning false, so that callers can return its result.
BASEKIT_API bool ErrorfDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
