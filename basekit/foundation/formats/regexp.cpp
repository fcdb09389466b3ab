/*
 * Runs one regular expression match at a time through PCRE2, whose library is loaded at run time.
 * Match drops the previous state, keeps a copy of the subject, compiles the pattern, sizes the
 * match data by its groups and runs under fixed limits. The capture getters then read the match
 * data, and a group name is first turned into a number through the compiled pattern, so both stay
 * alive until the next match or the destructor. Library handle and limited context are shared by
 * all objects.
 */
#include "basekit/foundation/formats/regexp.h"

// Makes the header map its generic names to the 8-bit functions and types, so it has to stand
// before the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "basekit/foundation/logging/log.h"
#include "platform/systemlib.h"

namespace {

ZR_MODULE_LOG(Logger, "basekit.regexp")

// The expression library is opened with the first match.
#define PCRE2_FUNCTIONS(X)                                                                                         \
    X(pcre2_match_context_create)                                                                                  \
    X(pcre2_set_match_limit) X(pcre2_set_depth_limit) X(pcre2_match_data_free) X(pcre2_code_free) X(pcre2_compile) \
        X(pcre2_pattern_info) X(pcre2_match_data_create) X(pcre2_match) X(pcre2_substring_get_bynumber)            \
            X(pcre2_substring_free) X(pcre2_substring_number_from_name)
PLATFORM_SYSTEM_LIBRARY(Pcre2Library, "libpcre2-8.so.0", PCRE2_FUNCTIONS)

// Null, logged once, when the library cannot be loaded.
const Pcre2Library* Pcre2() {
    // A failed load is remembered too: the null stays, and later calls neither retry nor log
    // again.
    static const Pcre2Library* const library = [] {
        const Pcre2Library* loaded = Pcre2Library::Get();
        if (!loaded) Logger().Error("RegExp: cannot load the expression library: %s", Pcre2Library::Error().c_str());
        return loaded;
    }();
    return library;
}

// Patterns and subjects may come from outside: a match that needs more
// steps or deeper backtracking than this counts as no match.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

pcre2_match_context* LimitedContext(const Pcre2Library& pcre2) {
    // If creation fails, the null is kept and Match returns false from then on, rather than
    // running without limits.
    static pcre2_match_context* const context = [&pcre2] {
        pcre2_match_context* made = pcre2.pcre2_match_context_create(nullptr);
        if (made) {
            pcre2.pcre2_set_match_limit(made, kMatchLimit);
            pcre2.pcre2_set_depth_limit(made, kDepthLimit);
        }
        return made;
    }();
    return context;
}

}  // namespace

RegExp::RegExp() = default;

RegExp::~RegExp() { Cleanup(); }

void RegExp::Cleanup() {
    // Anything to free was made through the library.
    if (m_captureVector || m_compiled) {
        // Both functions accept null, which matters when Match stopped after compiling but before
        // it had match data.
        Pcre2()->pcre2_match_data_free(m_captureVector);
        Pcre2()->pcre2_code_free(m_compiled);
    }
    m_captureVector = nullptr;
    m_captureVectorSize = 0;
    m_compiled = nullptr;
    m_subject.clear();
    m_matchResult = 0;
}

bool RegExp::Compile(const std::string& pattern) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const Pcre2Library* pcre2 = Pcre2();
    if (!pcre2) return false;
    m_compiled = pcre2->pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &errorCode,
                                      &errorOffset, nullptr);
    return m_compiled != nullptr;
}

bool RegExp::Match(const std::string& subject, const std::string& pattern) {
    Cleanup();
    // PCRE2 keeps a pointer to the subject instead of copying it, so captures are read out of this
    // member; it must not change while the match data is in use.
    m_subject = subject;
    if (!Compile(pattern)) return false;

    const Pcre2Library& pcre2 = *Pcre2();
    uint32_t groups = 0;
    if (pcre2.pcre2_pattern_info(m_compiled, PCRE2_INFO_CAPTURECOUNT, &groups) != 0) return false;
    // One pair of offsets for the whole match and one per group, so pcre2_match has no reason to
    // return 0 for lack of room.
    m_captureVector = pcre2.pcre2_match_data_create(groups + 1, nullptr);
    if (m_captureVector == nullptr) return false;
    m_captureVectorSize = static_cast<int>(3 * (groups + 1));

    pcre2_match_context* context = LimitedContext(pcre2);
    if (context == nullptr) return false;
    m_matchResult = pcre2.pcre2_match(m_compiled, reinterpret_cast<PCRE2_SPTR>(m_subject.data()), m_subject.size(), 0,
                                      0, m_captureVector, context);
    return m_matchResult >= 0;
}

// PCRE2 returns the highest group set plus one: "(a)|(b)" gives 2 on "a" but 3 on "b".
int RegExp::GetCaptureCount() const { return m_matchResult != 0 ? m_matchResult : m_captureVectorSize / 3; }

std::string RegExp::GetCapturedSubstring(int number) const {
    if (m_captureVector == nullptr || m_matchResult < 0 || number < 0) return std::string();
    PCRE2_UCHAR* text = nullptr;
    PCRE2_SIZE length = 0;
    const Pcre2Library& pcre2 = *Pcre2();  // the capture vector came from it
    if (pcre2.pcre2_substring_get_bynumber(m_captureVector, static_cast<uint32_t>(number), &text, &length) != 0)
        return std::string();
    // Copied by length, so zero bytes inside a capture survive; PCRE2's own buffer is then
    // released.
    std::string result(reinterpret_cast<const char*>(text), length);
    pcre2.pcre2_substring_free(text);
    return result;
}

std::string RegExp::GetCapturedSubstring(const std::string& name) const {
    if (m_compiled == nullptr) return std::string();
    int number = Pcre2()->pcre2_substring_number_from_name(m_compiled, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    if (number < 0) return std::string();
    return GetCapturedSubstring(number);
}
