// A stand-in for the maker's browser library "notepane.dll": it records
// each call with its window and text; NotepaneTestCalls gives the record.
// Built once more without DisplayHTMLStr (NOTEPANE_PARTIAL).
#include <cstdint>
#include <cstdio>
#include <string>

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The window handle's type as the lobby declares it: the lobby calls through
// pointers of exactly these function types.
struct HWND__;
using HWND = HWND__*;

namespace {
std::string g_calls;

void Record(const char* name, HWND window, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "%s(%lx", name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    g_calls += line;
    if (text) g_calls += std::string(",") + text;
    g_calls += ")";
}
} // namespace

TEST_PLUGIN_EXPORT long EmbedBrowserObject(HWND window) {
    Record("Embed", window, nullptr);
    return 0;
}
TEST_PLUGIN_EXPORT long UnEmbedBrowserObject(HWND window) {
    Record("UnEmbed", window, nullptr);
    return 0;
}
TEST_PLUGIN_EXPORT long DisplayHTMLPage(HWND window, const char* url) {
    Record("Page", window, url);
    return 0;
}
#ifndef NOTEPANE_PARTIAL
TEST_PLUGIN_EXPORT long DisplayHTMLStr(HWND window, const char* html) {
    Record("Str", window, html);
    return 0;
}
#endif
TEST_PLUGIN_EXPORT const char* NotepaneTestCalls() { return g_calls.c_str(); }
TEST_PLUGIN_EXPORT void NotepaneTestClear() { g_calls.clear(); }
