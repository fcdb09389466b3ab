#pragma once
// Task factories: one task class under one name. The lobby core, the lobby
// component libraries and the installer instantiate TaskFactory<T> for
// their task classes and hand the factories to the registry
// (TaskFactoryHandler), which creates tasks by name and deletes the
// factories at process exit.
//
// The layout is part of the component contract: the table pointer, then
// the name. TaskFactory<T> adds no member.
#include <string>
#include <utility>

#include "lobbykit/tasks/task.h"
#include "lobbyrun/export.h"

namespace lobbyrun {
namespace taskfactory {

class LOBBYRUN_API TaskFactoryBase {
public:
    explicit TaskFactoryBase(std::string name);
    TaskFactoryBase(const TaskFactoryBase&) = default;
    TaskFactoryBase& operator=(const TaskFactoryBase&) = default;
    // Not virtual, on purpose: the registry deletes factories at process
    // exit, after the component libraries that made them were unloaded,
    // so their destruction must run no code of the derived class.
    ~TaskFactoryBase();

    // A new task that the caller owns.
    virtual common::Task* CreateTask() = 0;
    // A copy of the factory's name.
    virtual std::string GetName();

protected:
    std::string name;
};

template <class T>
class LOBBYRUN_API TaskFactory : public TaskFactoryBase {
public:
    explicit TaskFactory(std::string name) : TaskFactoryBase(std::move(name)) {
        // Deleted through the base: a member here would never be destroyed.
        static_assert(sizeof(TaskFactory) == sizeof(TaskFactoryBase), "a task factory adds no member");
    }

    common::Task* CreateTask() override { return new T(); }
};

} // namespace taskfactory
} // namespace lobbyrun
