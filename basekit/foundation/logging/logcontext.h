#pragma once
// A scoped label of the log: while it lives it stands in its thread's list
// of contexts, in creation order. It belongs to the thread that made it and
// must be destroyed there.
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/export.h"

namespace zr {
namespace log {

class BASEKIT_API Context {
public:
    static constexpr size_t kTextSize = 200;  // the label holds at most 199 characters

    explicit Context(const char* format, ...) ZR_LOG_PRINTF(2, 3);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void Set(const char* format, ...) ZR_LOG_PRINTF(2, 3);
    void SetV(const char* format, va_list args) ZR_LOG_PRINTF(2, 0);
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

} // namespace log
} // namespace zr
