#pragma once
// Reaches the private parts of the lobby's singletons: each one made afresh
// in place (the old one destroyed as at process exit), the task registry
// emptied, the task handler's configuration and library loader replaced,
// and the state engine's reading and position.
#include <cstddef>
#include <new>
#include <string>

#include "basekit/resources/resdata.h"
#include "lobbyrun/flow/conditionhandler.h"
#include "lobbyrun/flow/statehandler.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "lobbyrun/tasks/taskhandler.h"

namespace lobbyrun {
namespace taskfactory {

class TaskFactoryHandlerTestPeer {
public:
    // Deletes every factory, as the registry does at process exit.
    static void Clear(TaskFactoryHandler& registry) { registry.factories.clear(); }
    static size_t Count(const TaskFactoryHandler& registry) { return registry.factories.size(); }
};

class TaskHandlerTestPeer {
public:
    using Load = void* (*)(const std::string& file);
    using Symbol = void* (*)(void* handle, const char* name);
    using Release = bool (*)(void* handle);

    // Unloads the components (destroying the handler) and makes it again.
    static void Reset(TaskHandler& handler) {
        handler.~TaskHandler();
        new (&handler) TaskHandler;
    }
    // Library calls of the tests in place of the platform's loader; the
    // functions must live as long as the handler uses them.
    static void UseLibraryCalls(TaskHandler& handler, Load load, Symbol symbol, Release release) {
        static TaskHandler::LibraryCalls calls;
        calls = {load, symbol, release};
        handler.library = &calls;
    }
    // The configuration as if it had been loaded from the file.
    static void UseConfig(TaskHandler& handler, const CResData& config) {
        handler.config = config;
        handler.loaded = true;
    }
    static size_t ComponentCount(const TaskHandler& handler) { return handler.components.size(); }
    static bool HasSubscription(const TaskHandler& handler) { return handler.subscriptions != nullptr; }
};

} // namespace taskfactory

namespace condition {

class ConditionHandlerTestPeer {
public:
    static void Reset(ConditionHandler& handler) {
        handler.~ConditionHandler();
        new (&handler) ConditionHandler;
    }
    // Stops its sniffing and its subscriptions.
    static void Unsubscribe(ConditionHandler& handler) { handler.subscriptions.reset(); }
    static size_t Count(const ConditionHandler& handler) { return handler.conditions.size(); }
};

} // namespace condition

namespace states {

class StateHandlerTestPeer {
public:
    static void Reset(StateHandler& handler) {
        handler.~StateHandler();
        new (&handler) StateHandler;
    }
    static void Unsubscribe(StateHandler& handler) { handler.subscriptions.reset(); }
    static bool Setup(StateHandler& handler, CResData& data) { return handler.Setup(data); }
    static const std::string& StateName(const StateHandler& handler) { return handler.stateName; }
    // The current state's name; "-" without one.
    static std::string Current(const StateHandler& handler) {
        return handler.current ? handler.current->name : std::string("-");
    }
    static size_t Count(const StateHandler& handler) { return handler.states.size(); }
    static bool WaitsForStep(const StateHandler& handler) { return handler.pendingStep != nullptr; }
};

} // namespace states
} // namespace lobbyrun
