// A stand-in for the player-history dialog library: it counts its calls and
// answers Handler with the number of calls left before it is done.
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The types of the table's calls, which go through pointers of exactly
// these function types.
struct SGlobals;
struct SSysGlobals;
class CCommNode;
class CGameLink;

namespace {
long g_player = 0;
long g_handlerCalls = 0;
} // namespace

TEST_PLUGIN_EXPORT int DynamicInheritBasekit(SGlobals*, SSysGlobals*) { return 1; }

TEST_PLUGIN_EXPORT long Init(CCommNode*, long playerId, const CGameLink*) {
    g_player = playerId;
    g_handlerCalls = 0;
    return playerId > 0 ? 1 : 0;
}

// 1 twice, then 0: the dialog closed.
TEST_PLUGIN_EXPORT long Handler() { return ++g_handlerCalls < 3 ? 1 : 0; }

TEST_PLUGIN_EXPORT long Exit() { return g_player == 0 ? 0 : 7; }
