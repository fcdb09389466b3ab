#pragma once
// common::Task: a named, reference-counted unit of work that the task
// manager updates once per business tick. Business objects derive from it
// and override Init (once, when added), Update (every tick) and Done.
//
// A task lives on the heap and is held through SmartPointer<common::Task>;
// it is deleted when the last pointer lets go, normally when it leaves the
// task manager's running tasks.
#include <string>

#include "basekit/foundation/containers/refcount.h"
#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API Task : public RefCount {
public:
    // What Update tells the task manager.
    enum UpdateCode : int {
        CONTINUE = 0,       // keep the task; update it again next tick
        DONE = 1,           // take this task out of the running tasks now
        END_ALL_TASKS = 2,  // end every running task and stop this pass
    };

    // The name is copied; null gives an empty name.
    explicit Task(const char* name);
    Task(const Task&) = default;
    Task& operator=(const Task&) = default;
    // Does not call a derived class's Done.
    virtual ~Task();

    // One tick; elapsedSeconds is the time since the previous pass of the
    // task manager, the same for every task of a pass.
    virtual UpdateCode Update(float elapsedSeconds);
    // Called once by TaskManager::AddTask; false is logged, and the task
    // stays added all the same.
    virtual bool Init();
    virtual void Done();

    // Asks the task manager to remove this task (TaskManager::RemoveTask):
    // it leaves the running tasks at the start of the next pass, and is
    // released then.
    void EndTask();

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

} // namespace common
