#pragma once
// The process-wide registry of task factories: tasks are created by the
// name their factory was registered under. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "lobbykit/tasks/task.h"
#include "lobbyrun/export.h"
#include "lobbyrun/tasks/taskfactory.h"

namespace lobbyrun {
namespace taskfactory {

class LOBBYRUN_API TaskFactoryHandler {
public:
    // The registry, made on first use and destroyed at process exit. It is
    // defined in lobbyrun, so that the host program, the installer and
    // every component library share one.
    static TaskFactoryHandler& Instance();

    // Copies would delete the same factories: the registry is not copied.
    TaskFactoryHandler(const TaskFactoryHandler&) = delete;
    TaskFactoryHandler& operator=(const TaskFactoryHandler&) = delete;
    // Deletes every factory.
    virtual ~TaskFactoryHandler();

    // Registers the factory under the name its GetName returns and takes it
    // over. Null is ignored. The first registration of a name wins: a later
    // factory of that name is deleted at once (the one registered already,
    // given again, stays).
    void AddFactory(TaskFactoryBase* factory);
    // A new task of the factory registered under exactly this name (letter
    // case counts), owned by the caller; null when there is none.
    common::Task* Create(std::string name);

private:
    friend class TaskFactoryHandlerTestPeer;

    // Deletes through the base, whose destructor is not virtual.
    struct FactoryDeleter {
        void operator()(TaskFactoryBase* factory) const;
    };

    TaskFactoryHandler();

    std::map<std::string, std::unique_ptr<TaskFactoryBase, FactoryDeleter>> factories;
};

} // namespace taskfactory
} // namespace lobbyrun
