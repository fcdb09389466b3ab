// The lobby component "practicelogin.dll" (the file libpracticelogin.so in
// the program folder): registers the task "PracticeLogin".
#include "lobbyrun/tasks/component.h"
#include "demo/practice/practicelogin.h"
#include "lobbyrun/tasks/taskfactory.h"

extern "C" __attribute__((visibility("default"))) bool RegisterTasks(
    lobbyrun::taskfactory::TaskFactoryHandler& registry) {
    registry.AddFactory(
        new lobbyrun::taskfactory::TaskFactory<practice::PracticeLogin>(practice::PracticeLogin::kTaskName));
    return true;
}

// Nothing to undo: the registry keeps the factory, and the lobby ends the
// task before the library is unloaded.
extern "C" __attribute__((visibility("default"))) bool UnregisterTasks(lobbyrun::taskfactory::TaskFactoryHandler&) {
    return true;
}
