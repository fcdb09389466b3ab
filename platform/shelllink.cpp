#include "platform/shelllink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/cmdline.h"
#include "platform/error.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"

namespace platform {
namespace {

// The string escapes of desktop entry values.
std::string EscapeValue(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

std::string UnescapeValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char c = v[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// One Exec argument, always quoted: inside quotes ", `, $ and \ take a
// backslash, and % is doubled as field codes demand.
std::string QuoteExec(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The arguments of an Exec value (after the value's own unescaping): blanks
// separate them outside double quotes, inside which \ escapes ", `, $ and \.
// Then %% is a percent sign and the field codes go; an argument that was
// only field codes goes with them.
std::vector<std::string> ExecArguments(const std::string& exec) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        std::string raw;
        bool quoted = false;
        for (; i < exec.size() && (quoted || (exec[i] != ' ' && exec[i] != '\t')); ++i) {
            if (exec[i] == '"') {
                quoted = !quoted;
            } else if (quoted && exec[i] == '\\' && i + 1 < exec.size()) {
                raw += exec[++i];
            } else {
                raw += exec[i];
            }
        }
        std::string arg;
        bool hadCode = false;
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '%' || k + 1 == raw.size()) {
                arg += raw[k];
            } else if (raw[k + 1] == '%') {
                arg += raw[++k];
            } else if (raw[k + 1] != '\0' && std::strchr("fFuUdDnNickvm", raw[k + 1])) {
                ++k;
                hadCode = true;
            } else {
                arg += raw[k];
            }
        }
        if (!arg.empty() || !hadCode) args.push_back(arg);
    }
    return args;
}

// Puts text in the place of the entry at path in one rename
// (ReplaceFileWhole: the new hidden file beside it has no ".desktop" name,
// so that no desktop lists it). An entry that is a symbolic link, also one
// that leads nowhere yet, is written where it leads; the new file takes the
// mode of the one it replaces, and a new entry 0700 under the umask
// (desktops start only executable entries). On failure the entry stays as
// it was.
bool ReplaceEntry(const std::string& path, const std::string& text) {
    return ReplaceFileWhole(path, text.data(), text.size(), 0700);
}

} // namespace

std::string ShellLinkPath(const std::string& link) {
    std::string path = NormalizePath(link);
    if (path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".lnk") == 0) {
        path.replace(path.size() - 4, 4, ".desktop");
    }
    return ResolvePath(path);
}

bool LoadShellLink(const std::string& link, ShellLink& out) {
    FILE* f = OpenFile(ShellLinkPath(link), "r");
    if (!f) return false;
    ShellLink value;
    bool inEntry = false, sawEntry = false;
    char line[8192];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty() && s[0] == '[') {
            inEntry = s == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        std::string key = s.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t start = eq + 1;
        while (start < s.size() && s[start] == ' ') ++start;
        std::string val = UnescapeValue(s.substr(start));
        if (key == "Exec") {
            std::vector<std::string> args = ExecArguments(val);
            value.target = args.empty() ? std::string() : args.front();
            value.arguments = args.size() < 2 ? std::string()
                                              : JoinCommandLine(std::vector<std::string>(args.begin() + 1, args.end()));
        } else if (key == "Path") {
            value.workingFolder = val;
        } else if (key == "Comment") {
            value.description = val;
        } else if (key == "Icon") {
            value.icon = val;
        }
    }
    std::fclose(f);
    if (!sawEntry) {
        SetLastError(EINVAL);
        return false;
    }
    out = value;
    return true;
}

bool SaveShellLink(const std::string& link, const ShellLink& value) {
    for (const std::string* s :
         {&value.target, &value.workingFolder, &value.arguments, &value.description, &value.icon}) {
        if (s->find_first_of("\r\n") != std::string::npos) {
            SetLastError(EINVAL);
            return false;
        }
    }
    std::string path = ShellLinkPath(link);
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.rfind(".desktop"));
    std::string exec = QuoteExec(value.target);
    for (const std::string& arg : SplitCommandLine(value.arguments)) exec += " " + QuoteExec(arg);
    std::string text =
        "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) + "\nExec=" + EscapeValue(exec) + "\n";
    if (!value.workingFolder.empty()) text += "Path=" + EscapeValue(value.workingFolder) + "\n";
    if (!value.description.empty()) text += "Comment=" + EscapeValue(value.description) + "\n";
    if (!value.icon.empty()) text += "Icon=" + EscapeValue(value.icon) + "\n";
    text += "Terminal=false\n";

    return ReplaceEntry(path, text);
}

} // namespace platform
