// A plug-in for the tests of run-time loading: it accepts or refuses the
// globals hand-over as told and remembers what it was given.
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

struct SGlobals;
struct SSysGlobals;

namespace {
int g_answer = 1;
SGlobals* g_globals = nullptr;
SSysGlobals* g_sysGlobals = nullptr;
} // namespace

TEST_PLUGIN_EXPORT int DynamicInheritBasekit(SGlobals* globals, SSysGlobals* sysGlobals) {
    g_globals = globals;
    g_sysGlobals = sysGlobals;
    return g_answer;
}

TEST_PLUGIN_EXPORT void InheritTest_SetAnswer(int answer) { g_answer = answer; }

TEST_PLUGIN_EXPORT void InheritTest_Received(SGlobals** globals, SSysGlobals** sysGlobals) {
    *globals = g_globals;
    *sysGlobals = g_sysGlobals;
}
