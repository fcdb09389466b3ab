#include "basekit/foundation/formats/regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Patterns and subjects may come from outside: a match that needs more
// steps or deeper backtracking than this counts as no match.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

pcre2_match_context* LimitedContext() {
    static pcre2_match_context* const context = [] {
        pcre2_match_context* made = pcre2_match_context_create(nullptr);
        if (made) {
            pcre2_set_match_limit(made, kMatchLimit);
            pcre2_set_depth_limit(made, kDepthLimit);
        }
        return made;
    }();
    return context;
}

} // namespace

RegExp::RegExp() = default;

RegExp::~RegExp() { Cleanup(); }

void RegExp::Cleanup() {
    pcre2_match_data_free(m_captureVector);
    m_captureVector = nullptr;
    m_captureVectorSize = 0;
    pcre2_code_free(m_compiled);
    m_compiled = nullptr;
    m_subject.clear();
    m_matchResult = 0;
}

bool RegExp::Compile(const std::string& pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    m_compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                               &errorCode, &errorOffset, nullptr);
    return m_compiled != nullptr;
}

bool RegExp::Match(const std::string& subject, const std::string& pattern) {
    Cleanup();
    m_subject = subject;
    if (!Compile(pattern)) return false;

    uint32_t groups = 0;
    if (pcre2_pattern_info(m_compiled, PCRE2_INFO_CAPTURECOUNT, &groups) != 0) return false;
    m_captureVector = pcre2_match_data_create(groups + 1, nullptr);
    if (m_captureVector == nullptr) return false;
    m_captureVectorSize = static_cast<int>(3 * (groups + 1));

    pcre2_match_context* context = LimitedContext();
    if (context == nullptr) return false;
    m_matchResult = pcre2_match(m_compiled, reinterpret_cast<PCRE2_SPTR>(m_subject.data()),
                                m_subject.size(), 0, 0, m_captureVector, context);
    return m_matchResult >= 0;
}

int RegExp::GetCaptureCount() const {
    return m_matchResult != 0 ? m_matchResult : m_captureVectorSize / 3;
}

std::string RegExp::GetCapturedSubstring(int number) const {
    if (m_captureVector == nullptr || m_matchResult < 0 || number < 0) return std::string();
    PCRE2_UCHAR* text = nullptr;
    PCRE2_SIZE length = 0;
    if (pcre2_substring_get_bynumber(m_captureVector, static_cast<uint32_t>(number), &text,
                                     &length) != 0) {
        return std::string();
    }
    std::string result(reinterpret_cast<const char*>(text), length);
    pcre2_substring_free(text);
    return result;
}

std::string RegExp::GetCapturedSubstring(const std::string& name) const {
    if (m_compiled == nullptr) return std::string();
    int number = pcre2_substring_number_from_name(m_compiled,
                                                  reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0) return std::string();
    return GetCapturedSubstring(number);
}
