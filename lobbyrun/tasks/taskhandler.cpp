/*
 * Turns a section of the lobby configuration into running tasks. OnSetup passes the section name
 * to Setup, which walks the items, lets LoadComponent open a library not yet recorded so that it
 * can register its factories, then creates the task through the registry and hands it to the task
 * manager. Libraries are reached through a table of function pointers. Copied handlers share the
 * library records by reference count, while the message subscription moves to the copy.
 */
#include "lobbyrun/tasks/taskhandler.h"

#include <utility>

#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/component.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "platform/dynlib.h"

namespace lobbyrun {
namespace taskfactory {
namespace {

ZR_MODULE_LOG(Logger, "lobbyrun.taskhandler")

const char* const kConfigFile = "xrs/config_lobby.xrs";

void* LoadFromProgramFolder(const std::string& file) { return platform::LoadLibrary(file); }

} // namespace

TaskHandler& TaskHandler::Instance() {
    static TaskHandler handler;
    return handler;
}

TaskHandler::TaskHandler() {
    // Static, because handlers keep only a pointer to the table and copies take over that pointer.
    static const LibraryCalls kPlatform = {&LoadFromProgramFolder, &platform::GetProcAddress, &platform::FreeLibrary};
    library = &kPlatform;
    // The registry is made first, so that it is destroyed after this
    // handler, whose unloading passes it to the components.
    TaskFactoryHandler::Instance();
    Subscribe();
}

TaskHandler::TaskHandler(const TaskHandler& other)
    : config(other.config), loaded(other.loaded), components(other.components), library(other.library) {
    TaskFactoryHandler::Instance();
    TakeSubscriptionFrom(other);
}

TaskHandler& TaskHandler::operator=(const TaskHandler& other) {
    if (this == &other) return *this;
    // Has to run before the members are replaced: the old handles are released through the old
    // call table. A library that both handlers share has a use count above one here and stays
    // loaded.
    UnloadComponents();
    config = other.config;
    loaded = other.loaded;
    components = other.components;
    library = other.library;
    TakeSubscriptionFrom(other);
    return *this;
}

TaskHandler::~TaskHandler() {
    // Ended first, so that no setup message can arrive while the libraries are being unloaded.
    subscriptions.reset();
    UnloadComponents();
}

void TaskHandler::TakeSubscriptionFrom(const TaskHandler& other) {
    subscriptions.reset();
    if (!other.subscriptions) return;
    other.subscriptions.reset();
    Subscribe();
}

void TaskHandler::Subscribe() {
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<TaskHandler>>(this);
    subscriptions->Subscribe("TaskHandler.Setup", &TaskHandler::OnSetup);
}

bool TaskHandler::Load() {
    if (loaded) return true;
    if (!config.Load(kConfigFile)) return Logger().Error("Setup(): Failed to load (%s)", kConfigFile);
    loaded = true;
    return true;
}

bool TaskHandler::Setup(std::string section) {
    if (!loaded && !Load()) return false;
    // A return here comes before the chunk is entered, so it needs no ExitChunk. Failures further
    // down use break instead, so that the ExitChunk after the loop still runs.
    if (!config.FindSubChunk(section.c_str()) || !config.EnterChunk()) {
        return Logger().Error("Setup: unable to enter chunk (%s)", section.c_str());
    }
    bool done = true;
    for (long more = config.FirstItem(); more; more = config.NextItem(0)) {
        if (config.IsComment()) continue;
        const char* keyword = config.GetKeyword();
        const char* value = config.GetString(0);
        // A std::string must not be built from null, so a missing keyword or value becomes an
        // empty name.
        const std::string taskName = keyword ? keyword : "";
        const std::string file = value ? value : "";
        // The upper-cased name is only the map key: "LobbyChat.dll" and "lobbychat.dll" both give
        // "LOBBYCHAT.DLL" and count as one library. LoadComponent gets the name as written,
        // because file names can be case-sensitive.
        const std::string key = MakeUpperCase(file.c_str());
        if (components.find(key) == components.end() && !LoadComponent(file)) {
            done = Logger().Error("Setup: unable to load component (%s)", key.c_str());
            break;
        }
        common::Task* task = TaskFactoryHandler::Instance().Create(taskName);
        if (!task) {
            done = Logger().Error("Setup: unable to load component (%s)", taskName.c_str());
            break;
        }
        common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(task));
    }
    // Later setups search the top level again.
    config.ExitChunk();
    return done;
}

void TaskHandler::OnSetup(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.empty()) return;
    const bool done = Setup(arguments.front());
    msgcoord::Coordinator::Instance().SendAsync(
        msgcoord::Message(done ? "TaskHandler.Setup.Done" : "TaskHandler.Setup.Failed"));
}

bool TaskHandler::LoadComponent(std::string file) {
    // Components come from the program folder only.
    std::string path;
    // The loader is called only for a name that xContainedPath accepts; a refused name and a
    // failed load both end as a null handle.
    void* handle = xContainedPath(nullptr, file, path) ? library->load(path) : nullptr;
    if (!handle) return Logger().Error("LoadComponent(): Failed to load component (%s)", file.c_str());
    // Recorded before it is asked anything: a library that fails to
    // register stays loaded and is not loaded again.
    components[MakeUpperCase(file.c_str())] = std::make_shared<Component>(Component{handle});
    // The loader returns an untyped pointer, so the exported function must have exactly the
    // signature that RegisterTasksFunction declares.
    auto registerTasks = reinterpret_cast<RegisterTasksFunction>(library->symbol(handle, kRegisterTasksExport));
    if (!registerTasks) {
        return Logger().Error("LoadComponent(): Failed to get register task function in component (%s)", file.c_str());
    }
    if (!registerTasks(TaskFactoryHandler::Instance())) {
        return Logger().Error("LoadComponent(): Failed to register tasks in component (%s)", file.c_str());
    }
    return true;
}

void TaskHandler::UnloadComponents() {
    // The erase is the loop's step, so "continue" also removes the record from this handler and
    // merely leaves the release to a remaining holder.
    for (auto it = components.begin(); it != components.end(); it = components.erase(it)) {
        if (it->second.use_count() > 1) continue;  // a copy of this handler still holds it
        void* handle = it->second->handle;
        auto unregisterTasks =
            reinterpret_cast<UnregisterTasksFunction>(library->symbol(handle, kUnregisterTasksExport));
        // Called while the library is still loaded, since the function's code lies in it. A
        // library without this export is released all the same.
        if (unregisterTasks) unregisterTasks(TaskFactoryHandler::Instance());
        library->release(handle);
    }
}

} // namespace taskfactory
} // namespace lobbyrun
