#pragma once
// The contract of a lobby component library: what a shared library that the
// lobby component configuration ("xrs/config_lobby.xrs") names must export.
//
//   extern "C" bool RegisterTasks(lobbyrun::taskfactory::TaskFactoryHandler& registry);
//       Registers the library's factories (new TaskFactory<T>("Name"),
//       AddFactory) and returns true; false means the library cannot serve.
//   extern "C" bool UnregisterTasks(lobbyrun::taskfactory::TaskFactoryHandler& registry);
//       Optional; called once before the library is unloaded at process
//       exit. Its result is ignored.
//
// Components are built against these headers with the same compiler and
// C++ run-time as the lobby, so that strings and tasks cross the boundary.
// The registry keeps and finally deletes their factories; their tasks run
// in the task manager.
#include "lobbyrun/tasks/taskfactoryhandler.h"

namespace lobbyrun {
namespace taskfactory {

using RegisterTasksFunction = bool (*)(TaskFactoryHandler& registry);
using UnregisterTasksFunction = bool (*)(TaskFactoryHandler& registry);

constexpr const char* kRegisterTasksExport = "RegisterTasks";
constexpr const char* kUnregisterTasksExport = "UnregisterTasks";

} // namespace taskfactory
} // namespace lobbyrun
