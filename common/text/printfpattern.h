#pragma once
// Printf patterns that come from outside (brand files, the texts of the
// game modules) and are applied to a fixed list of arguments. A pattern is
// taken only when its conversions are exactly the kinds of that list, in
// order, so formatting never reads an argument that is not there:
//   'd'  an int:    %d %i
//   's'  a text:    %s
//   'f'  a double:  %f %F %e %E %g %G %a %A
// each with flags ("-+ #0"), a width and a precision written as digits (at
// most 255 each). "%%" is a percent sign anywhere. Anything else is refused:
// '*', argument positions ("%1$d"), length modifiers, every other
// conversion (%n among them) and a '%' that ends the pattern.
#include <cstddef>
#include <string>
#include <type_traits>

#include "common/export.h"

namespace common {

// The kinds of the pattern's conversions, in order ("dsd"); false when the
// pattern holds anything refused (kinds then holds those read so far). A
// null pattern is refused.
COMMON_API bool ReadPrintfKinds(const char* pattern, std::string& kinds);

// A pattern with the argument kinds it was checked against.
class COMMON_API PrintfPattern {
public:
    // The empty pattern, which takes no argument and formats as "".
    PrintfPattern() = default;

    // Takes the pattern (up to its first zero byte) when its conversions are
    // exactly `kinds`; otherwise the empty pattern, and false.
    bool Set(const std::string& pattern, const char* kinds);
    void Clear();

    const std::string& Text() const { return pattern_; }
    const std::string& Kinds() const { return kinds_; }

    // The pattern applied to the arguments (int, const char* or double),
    // cut at `limit` bytes. Empty when the arguments are not the pattern's
    // kinds, so an empty pattern gives an empty text whatever it is given.
    template <class... Args>
    std::string Format(size_t limit, Args... args) const {
        static_assert(((std::is_same<Args, int>::value || std::is_same<Args, const char*>::value ||
                        std::is_same<Args, double>::value) && ...),
                      "arguments are int, const char* or double");
        const char given[] = {KindOf<Args>()..., '\0'};
        if (kinds_ != given) return std::string();
        return FormatChecked(limit, pattern_.c_str(), args...);
    }

private:
    template <class T>
    static constexpr char KindOf() {
        return std::is_same<T, int>::value ? 'd' : std::is_same<T, double>::value ? 'f' : 's';
    }
    // snprintf of a pattern whose kinds match the arguments.
    static std::string FormatChecked(size_t limit, const char* pattern, ...);

    std::string pattern_;
    std::string kinds_;
};

} // namespace common
