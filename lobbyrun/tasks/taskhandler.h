#pragma once
// The lobby's components: "xrs/config_lobby.xrs" lists, in named sections,
// the tasks to run and the component library that provides each one. On
// "TaskHandler.Setup <section>" the handler loads the libraries the section
// names (once each), lets them register their factories ("RegisterTasks",
// component.h), creates the section's tasks by name and hands them to the
// task manager. It answers "TaskHandler.Setup.Done" or
// "TaskHandler.Setup.Failed". Main thread only.
//
// The file: top-level sections "{ = <name>" (found without regard to
// letter case); inside, one item per task, "<factory name> = <library>",
// e.g. "LobbyChat = lobbychat.dll", which loads "liblobbychat.so" (else
// "lobbychat.so") from the program folder. Library names are taken below
// the program folder: absolute names, drive prefixes and ".." components
// are refused. A library counts once whatever the letter case of its name.
//
// Components are unloaded when the handler is destroyed at process exit,
// in the order of their upper-cased names, each after its
// "UnregisterTasks".
#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/resdata.h"
#include "lobbyrun/export.h"

namespace lobbyrun {
namespace taskfactory {

class LOBBYRUN_API TaskHandler {
public:
    // The handler, made on first use (it subscribes "TaskHandler.Setup"
    // then) and destroyed at process exit, before the task registry.
    static TaskHandler& Instance();

    // A copy takes the subscription over from the source (the source no
    // longer receives "TaskHandler.Setup") and shares the configuration
    // and the loaded libraries; a library is unloaded with the last
    // handler that holds it.
    TaskHandler(const TaskHandler& other);
    TaskHandler& operator=(const TaskHandler& other);
    virtual ~TaskHandler();

    // Loads "xrs/config_lobby.xrs" unless it is loaded; false, logged, when
    // it cannot be read.
    bool Load();
    // Sets up one section: loads its libraries, creates its tasks and adds
    // them to the task manager. Any failure (no such section, a library
    // that cannot be loaded or registered, a task name no factory knows) is
    // logged and ends the section with false; tasks of earlier items keep
    // running and loaded libraries stay loaded. A section set up twice
    // creates its tasks twice.
    bool Setup(std::string section);
    // "TaskHandler.Setup": Setup of the first argument, then
    // "TaskHandler.Setup.Done" or ".Failed". Without arguments, nothing.
    void OnSetup(const msgcoord::Message::ArgumentList& arguments);

private:
    friend class TaskHandlerTestPeer;

    // How libraries are reached: the platform's loader, or the tests' stand-in.
    struct LibraryCalls {
        void* (*load)(const std::string& file);
        void* (*symbol)(void* handle, const char* name);
        bool (*release)(void* handle);
    };
    // A loaded library, shared by the copies of a handler.
    struct Component {
        void* handle;
    };

    TaskHandler();
    void Subscribe();
    void TakeSubscriptionFrom(const TaskHandler& other);
    // Loads the library by the name as written, records it under its
    // upper-cased name and calls its "RegisterTasks".
    bool LoadComponent(std::string file);
    void UnloadComponents();

    // Mutable: a copy takes it over from its source.
    mutable std::unique_ptr<msgcoord::SubscriptionHookup<TaskHandler>> subscriptions;
    CResData config;
    bool loaded = false;
    std::map<std::string, std::shared_ptr<Component>> components;
    const LibraryCalls* library;
};

} // namespace taskfactory
} // namespace lobbyrun
