#pragma once
// The foundation's exceptions, for failures that must cross several layers
// at once (chiefly in communication code). An exception carries the method,
// the message, the source file and the line where it arose. Most throwers
// throw a pointer to an exception made with new; the catcher deletes it.
#include <cstdint>
#include <string>

#include "basekit/export.h"

class BASEKIT_API CException {
public:
    // File and method "Unknown", message "N/A", line 0.
    CException();
    // A null message becomes "N/A".
    explicit CException(const char* message);
    // A null method or file becomes "Unknown", a null message "N/A".
    CException(const char* method, const char* message, const char* file, unsigned long line);
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    virtual ~CException() = default;

    // Three lines on the debugger output: dashes, where and what, dashes.
    virtual void Dump() const;

    const std::string& GetMethod() const { return method_; }
    const std::string& GetFilename() const { return file_; }
    unsigned long GetLine() const { return line_; }
    operator const char*() const { return message_.c_str(); }
    // The message; for an empty message "File=<file> Line=<line>".
    std::string GetMsg() const;

private:
    std::string file_;
    std::string message_;
    std::string method_;
    uint32_t line_ = 0;
};

// A failure of communication; the message reads "Communication error: '<message>'".
class BASEKIT_API CCommException : public CException {
public:
    CCommException(const char* method, const char* message, const char* file, unsigned long line);
    CCommException(const CCommException&) = default;
    CCommException& operator=(const CCommException&) = default;
};

// Throws text itself (a const char*); nobody deletes it.
[[noreturn]] BASEKIT_API void throw_String(const char* text);
// Throw a CException* made with new; the catcher deletes it.
[[noreturn]] BASEKIT_API void throw_pCException(const char* message);
// The message is formatted like printf, at most 4,999 characters.
[[noreturn]] BASEKIT_API void throw_pCExceptionf(const char* format, ...) __attribute__((format(printf, 1, 2)));
