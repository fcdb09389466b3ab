// The lobby component "practicelogin.dll" (the file libpracticelogin.so in
// the program folder): registers the task "PracticeLogin".
#include "lobbyrun/tasks/component.h"
#include "basekit/foundation/logging/log.h"
#include "demo/practice/practicelogin.h"
#include "lobbyrun/tasks/taskfactory.h"

// The release this component belongs to, set by the build of a release.
#ifndef CASINO_RELEASE
#define CASINO_RELEASE "1"
#endif

namespace {

ZR_MODULE_LOG(Logger, "practice.component")

}  // namespace

extern "C" __attribute__((visibility("default"))) bool RegisterTasks(
    lobbyrun::taskfactory::TaskFactoryHandler& registry) {
    Logger().Info("RegisterTasks: the practice log-in of release %s", CASINO_RELEASE);
    registry.AddFactory(
        new lobbyrun::taskfactory::TaskFactory<practice::PracticeLogin>(practice::PracticeLogin::kTaskName));
    return true;
}

// Nothing to undo: the registry keeps the factory, and the lobby ends the
// task before the library is unloaded.
extern "C" __attribute__((visibility("default"))) bool UnregisterTasks(lobbyrun::taskfactory::TaskFactoryHandler&) {
    return true;
}
