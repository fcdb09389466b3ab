// A lobby component of the lobbyrun tests, built twice: "lobbycomponenta"
// registers the tasks "TaskA" and "TaskB"; "lobbycomponentb"
// (COMPONENT_REFUSES) registers nothing and answers false. Each call is
// announced as the message "TestComponent.<call> <library>"; unloading is
// also written to standard error, for the tests of the process's exit.
#include <cstdio>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/tasks/task.h"
#include "lobbyrun/tasks/component.h"
#include "lobbyrun/tasks/taskfactory.h"

namespace {

void Announce(const char* call) {
    msgcoord::Message message(std::string("TestComponent.") + call);
    message.AddArgument(COMPONENT_NAME);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

class TaskA : public common::Task {
public:
    TaskA() : Task("TaskA") {}
};

class TaskB : public common::Task {
public:
    TaskB() : Task("TaskB") {}
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool RegisterTasks(
    lobbyrun::taskfactory::TaskFactoryHandler& registry) {
    Announce("RegisterTasks");
#ifdef COMPONENT_REFUSES
    (void)registry;
    return false;
#else
    registry.AddFactory(new lobbyrun::taskfactory::TaskFactory<TaskA>("TaskA"));
    registry.AddFactory(new lobbyrun::taskfactory::TaskFactory<TaskB>("TaskB"));
    return true;
#endif
}

extern "C" __attribute__((visibility("default"))) bool UnregisterTasks(lobbyrun::taskfactory::TaskFactoryHandler&) {
    Announce("UnregisterTasks");
    std::fprintf(stderr, "UnregisterTasks %s\n", COMPONENT_NAME);
    return true;
}
