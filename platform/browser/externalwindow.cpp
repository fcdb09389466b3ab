// The external web window: its command, the forwarding page of addresses
// that must stay off the command line, and its start.
#include "platform/browser/externalwindow.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "platform/cmdline.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/namedfile.h"
#include "platform/percentencode.h"
#include "platform/process.h"

#ifndef CASINO_EXTERNAL_BROWSER
#define CASINO_EXTERNAL_BROWSER \
    "chromium --app={url} --window-position={x},{y} --window-size={w},{h} --user-data-dir={profile}"
#endif

namespace platform {
namespace web {
namespace {

// How long a forwarding page stays at least: a browser already running
// takes the page over from the program started for it, which may end at
// once, before the page is read.
constexpr uint32_t kForwardingPageMs = 60000;

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    return ::strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// An address the window may show: http, https, or a file inside the
// program folder (then as a file:// address).
bool ShowableAddress(const std::string& url, std::string& address) {
    if (url.empty() || url.size() > kMaxExternalUrl || IsMailAddress(url)) return false;
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
        for (unsigned char c : url) {
            if (c <= 0x20 || c == 0x7F) return false;
        }
        address = url;
        return true;
    }
    std::string path;
    if (!IsOpenableTarget(url, path)) return false;
    address = "file://" + PercentEncode(path, "-._~/");
    return true;
}

// The address as a script string: characters that mean something to a
// script or to HTML as \xXX.
std::string ScriptString(const std::string& url) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : url) {
        if ((std::isalnum(c) && c < 0x80) || (c != 0 && std::strchr(":/?#[]@!$()*+,;=-._~%", c))) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "\"";
}

// Writes the page that forwards to the address; its path, or empty with
// the last error set.
std::string WriteForwardingPage(const std::string& address) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = NamedObjectFolder();
    if (folder.empty()) return std::string();
    // Non-ASCII bytes would not survive the script string unchanged.
    const std::string target = PercentEncode(address, "-._~:/?#[]@!$&'()*+,;=%");
    const std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
        "<script>location.replace(" + ScriptString(target) + ");</script></head><body></body></html>";
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = folder + "/webwindow-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".html";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            SaveErrno();
            return std::string();
        }
        File file(fd);
        if (!file.WriteAll(page.data(), page.size()) || !file.Close()) {
            ::unlink(path.c_str());
            return std::string();
        }
        return path;
    }
    SetLastError(EEXIST);
    return std::string();
}

// The user's profile folder of the window, made 0700; empty when it cannot
// be made.
std::string ProfileFolder() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = std::string(home) + "/.config";
    } else {
        SetLastError(ENOENT);
        return std::string();
    }
    const std::string folder = base + "/casino-webwindow";
    if (!IsDirectory(base) && !MakeDirectory(base, 0700)) return std::string();
    if (!IsDirectory(folder) && !MakeDirectory(folder, 0700)) return std::string();
    if (!SetPermissions(folder, 0700)) return std::string();
    return folder;
}

// The argument with its fields filled in one pass (values are not looked
// at again); a field without a value leaves the argument out.
bool Fill(const std::string& word, const std::vector<std::pair<std::string, std::string>>& fields,
          std::string& argument) {
    argument.clear();
    for (size_t i = 0; i < word.size();) {
        bool matched = false;
        if (word[i] == '{') {
            for (const auto& field : fields) {
                if (word.compare(i, field.first.size(), field.first) != 0) continue;
                if (field.second.empty()) return false;
                argument += field.second;
                i += field.first.size();
                matched = true;
                break;
            }
        }
        if (!matched) argument += word[i++];
    }
    return true;
}

bool ProgramExists(const std::string& program) {
    if (program.find('/') != std::string::npos) return IsExecutableFile(program);
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        if (IsExecutableFile(folder + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

// The desktop's opener: shows the page in the user's own browser, where
// the built-in command's browser is not installed.
constexpr const char* kDesktopOpener = "xdg-open";

} // namespace

std::string ExternalWindowCommand() {
    const char* command = std::getenv(kExternalWindowVariable);
    return command && *command ? command : CASINO_EXTERNAL_BROWSER;
}

bool StartExternalWindow(const std::string& url, const WindowPlace* place, ExternalWindowStart& start,
                         unsigned long& handle) {
    start = ExternalWindowStart();
    std::string command = ExternalWindowCommand();
    std::vector<std::string> words = SplitCommandLine(command);
    if (words.empty() || words[0].empty()) {
        SetLastError(EINVAL);
        return false;
    }
    start.program = words[0];
    std::string address;
    if (!ShowableAddress(url, address)) {
        SetLastError(EACCES);
        return false;
    }
    if (!ProgramExists(start.program)) {
        // A command the user set names the program the user wants; the
        // built-in one names a browser the machine may lack, and then the
        // desktop's opener shows the page (at no place of its own).
        const char* set = std::getenv(kExternalWindowVariable);
        if ((set && *set) || !ProgramExists(kDesktopOpener)) {
            SetLastError(ENOENT);
            return false;
        }
        command = std::string(kDesktopOpener) + " {url}";
        words = SplitCommandLine(command);
        start.program = kDesktopOpener;
    }

    std::vector<std::pair<std::string, std::string>> fields;
    if (command.find("{profile}") != std::string::npos) {
        std::string profile = ProfileFolder();
        if (profile.empty()) return false;
        fields.emplace_back("{profile}", profile);
    }
    if (address.find_first_of("?#") != std::string::npos) {
        start.forwardingPage = WriteForwardingPage(address);
        if (start.forwardingPage.empty()) return false;
        address = "file://" + PercentEncode(start.forwardingPage, "-._~/");
    }
    fields.emplace_back("{url}", address);
    fields.emplace_back("{x}", place ? std::to_string(place->x) : std::string());
    fields.emplace_back("{y}", place ? std::to_string(place->y) : std::string());
    fields.emplace_back("{w}", place ? std::to_string(place->width) : std::string());
    fields.emplace_back("{h}", place ? std::to_string(place->height) : std::string());
    for (const std::string& word : words) {
        std::string argument;
        if (Fill(word, fields, argument)) start.arguments.push_back(argument);
    }
    if (!StartProcess(start.program, start.arguments, handle)) {
        if (!start.forwardingPage.empty()) ::unlink(start.forwardingPage.c_str());
        return false;
    }
    if (!start.forwardingPage.empty()) RemoveFileWhenEnded(handle, start.forwardingPage, kForwardingPageMs);
    return true;
}

} // namespace web
} // namespace platform
