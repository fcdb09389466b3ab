// Arbitrary text as the lobby component configuration: its first line
// names a section, the rest is the file. That section and "Lobby" are set
// up. No library is loaded: a stand-in loader "loads" every name but those
// that begin with 'x', and every library registers the task "Stub" and
// answers true, unless its name begins with 'n' (no "RegisterTasks") or
// 'f' (the registration fails).
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/resources/resdata.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/tasks/task.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/taskfactory.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "lobbyrun/tasks/taskhandler.h"
#include "tests/lobbyrun/peers.h"

namespace {

using lobbyrun::taskfactory::TaskFactoryHandler;
using lobbyrun::taskfactory::TaskHandler;
using lobbyrun::taskfactory::TaskHandlerTestPeer;

class StubTask : public common::Task {
public:
    StubTask() : Task("Stub") {}
};

// The stand-in libraries: a handle is the first letter of the name.
char g_letters[256];

void* Load(const std::string& file) {
    if (file.empty() || file[0] == 'x') return nullptr;
    return &g_letters[static_cast<unsigned char>(file[0])];
}

bool Register(TaskFactoryHandler& registry) {
    registry.AddFactory(new lobbyrun::taskfactory::TaskFactory<StubTask>("Stub"));
    return true;
}

bool Refuse(TaskFactoryHandler&) { return false; }

bool Unregister(TaskFactoryHandler&) { return true; }

void* Symbol(void* handle, const char* name) {
    const char letter = static_cast<char>(static_cast<char*>(handle) - g_letters);
    if (std::string(name) == "UnregisterTasks") return reinterpret_cast<void*>(&Unregister);
    if (letter == 'n') return nullptr;
    return reinterpret_cast<void*>(letter == 'f' ? &Refuse : &Register);
}

bool Release(void*) { return true; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("taskhandler-fuzz");  // includes resolve here
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string section = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    TaskHandler& handler = TaskHandler::Instance();
    TaskHandlerTestPeer::Reset(handler);
    TaskHandlerTestPeer::UseLibraryCalls(handler, &Load, &Symbol, &Release);
    CResData config;
    config.Import(text.c_str());
    TaskHandlerTestPeer::UseConfig(handler, config);
    handler.Setup(section);
    handler.Setup("Lobby");

    common::TaskManager& tasks = common::TaskManager::Instance();
    tasks.Update();
    tasks.EndAllTasks();
    return 0;
}
