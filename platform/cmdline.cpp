/*
 * Splits a command line into arguments and quotes arguments so that they survive the split. The
 * two directions mirror each other: backslashes count as special only in a run that ends at a
 * double quote, so the splitter halves such runs and the quoter doubles them. A change to one
 * side's rules needs the same change on the other.
 */
#include "platform/cmdline.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& s) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = s.size();
    for (;;) {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = s[i];
            if (c == '\\') {
                size_t slashes = 0;
                while (i < n && s[i] == '\\') ++slashes, ++i;
                // The run is halved only before a quote. Three backslashes and a quote give one
                // backslash and a literal quote; after an even run the quote stays unread, and the
                // next round treats it as an opening or closing one.
                if (i < n && s[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // The doubled quote leaves the quoted part open, so "a""b" gives a"b as one
                // argument.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            arg += c;
            ++i;
        }
        // Added even when empty, so "" yields an empty argument. A quote never closed runs to the
        // end of the text.
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteArgument(const std::string& a) {
    // An empty argument must be quoted, or it would vanish among the blanks.
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // Doubles the backslashes waiting before the quote and adds one to make it literal:
            // one backslash and a quote become three and a quote.
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that the closing quote is not taken for a literal one.
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& a : arguments) {
        // An empty first argument still gets its separator, since QuoteArgument turns it into two
        // quotes.
        if (!out.empty()) out += ' ';
        out += QuoteArgument(a);
    }
    return out;
}

} // namespace platform
