// The text of a resource file before its import: scrambled files, the
// byte-order mark and the #INCLUDE directives.
#include <cstring>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"
#include "platform/fs.h"

using resdata::Logger;

namespace {

const char kDirective[] = "#INCLUDE[";
constexpr size_t kDirectiveLength = sizeof kDirective - 1;

// The position of the next directive at or after from, letter case ignored.
size_t FindDirective(const std::string& text, size_t from) {
    for (size_t p = text.find('#', from); p != std::string::npos; p = text.find('#', p + 1)) {
        if (text.size() - p < kDirectiveLength) break;
        if (!xStrnicmp(text.c_str() + p, kDirective, kDirectiveLength)) return p;
    }
    return std::string::npos;
}

// The file a name stands for, as the file layer opens it: letter case and
// separators resolved, "." and ".." steps taken out. Two names of one file
// give the same key.
std::string FileKey(const std::string& name) {
    const std::string path = platform::ResolvePath(name);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string key = platform::IsAbsolutePath(path) ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) key += (i ? "/" : "") + parts[i];
    return key;
}

// Include names are relative to the program's folder (the current folder),
// which holds every resource folder: the file a key stands for lies there
// unless the name was absolute or its ".." steps climb out. Resource files
// come with downloaded modules, so they reach no file elsewhere.
bool InProgramFolder(const std::string& key) {
    return !platform::IsAbsolutePath(key) && key != ".." && key.compare(0, 3, "../") != 0;
}

} // namespace

// The files of the include chain (by key) and the includes expanded so far.
struct CResData::IncludeState {
    std::vector<std::string> chain;
    long includes = 0;
};

bool CResData::ReadUnscrambled(const std::string& path, std::string& bytes, unsigned long* fileSize) {
    CFile file;
    unsigned long size = 0;
    if (!file.Open(path.c_str(), CFile::kRead) || !file.GetSize(&size) || size > kMaxTextSize) return false;
    bytes.resize(size);
    if (size > 0 && !file.Read(&bytes[0], size)) return false;
    if (fileSize) *fileSize = size;
    if (xIsCrypt(bytes.data(), size)) {
        xDecrypt(&bytes[0], size);
        bytes.resize(size - kScrambleMarkerLength);
    }
    return true;
}

bool CResData::ReadResourceText(const std::string& path, std::string& text) {
    if (!ReadUnscrambled(path, text, nullptr)) return false;
    const bool mark = text.size() >= 4 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (mark) text.erase(0, 3);
    return true;
}

long CResData::PreprocessFile(const char* fileName, std::string& text) {
    std::string raw;
    if (!fileName || !ReadResourceText(fileName, raw)) {
        return Logger().Error("CNDRX::PreprocessFile - Failed to read file %s\n", fileName ? fileName : "");
    }
    IncludeState state;
    text.clear();
    if (!ProcessIncludeDirectives(raw, fileName, state, text)) {
        return Logger().Error("CNDRX::PreprocessFile - Failed to process include directives for file %s\n", fileName);
    }
    return 1;
}

// Appends the text to out with its directives replaced by the expanded
// files; out never grows beyond the cap. The inserted text is not searched
// again.
long CResData::ProcessIncludeDirectives(const std::string& text, const std::string& fileName, IncludeState& state,
                                        std::string& out) {
    state.chain.push_back(FileKey(fileName));
    size_t copied = 0;
    for (size_t p = FindDirective(text, 0); p != std::string::npos; p = FindDirective(text, copied)) {
        const size_t begin = text.find_first_not_of("\"'", p + kDirectiveLength);
        const size_t end = begin == std::string::npos ? begin : text.find_first_of("\"']", begin);
        const size_t close = end == std::string::npos ? end : text.find(']', end);
        if (close == std::string::npos) {
            return Logger().Error("CResData::ProcessIncludeDirectives - Malformed include directive");
        }
        const std::string name = text.substr(begin, end - begin);

        const std::string key = FileKey(name);
        if (!InProgramFolder(key)) {
            return Logger().Error("CResData::ProcessIncludeDirectives - Include outside the resource folders refused: %s",
                                  name.c_str());
        }
        bool cyclic = state.chain.size() > kMaxIncludeDepth;
        for (const std::string& outer : state.chain) cyclic = cyclic || outer == key;
        if (cyclic) return Logger().Error("CResData::ProcessIncludeDirectives - Cyclic includes not allowed");

        std::string included;
        if (++state.includes > kMaxIncludes || !ReadResourceText(name, included)) {
            return Logger().Error("CNDRX::ProcessIncludeDirectives: Unable to read file %s", name.c_str());
        }
        if (out.size() + (p - copied) > kMaxTextSize) return 0;
        out.append(text, copied, p - copied);
        if (!ProcessIncludeDirectives(included, name, state, out)) return 0;
        state.chain.pop_back();
        copied = close + 1;
    }
    if (out.size() + (text.size() - copied) > kMaxTextSize) return 0;
    out.append(text, copied, std::string::npos);
    return 1;
}
