#pragma once
// common::TaskManager: owns the running tasks and updates each of them once
// per business tick (Update, first in the lobby's and the installer's
// business tick). Main thread only; it starts no thread and no timer.
//
// One pass of Update, in this order:
//  1. tasks queued by RemoveTask or EndTask leave the running tasks (every
//     occurrence of each);
//  2. the time since the previous pass is measured: the frame time of the
//     process-wide latest tick (the main loop refreshes it before the
//     business tick), in whole milliseconds times 0.001 as a float; the
//     first pass of the process reports 0;
//  3. the running tasks are updated in the order they were added, all with
//     that value, each held by an extra reference during its call. DONE
//     takes the task out at once; END_ALL_TASKS ends every running task
//     (EndAllTasks) and the walk; the walk also ends when the running tasks
//     become empty (a task called EndAllTasks);
//  4. the tasks added since the previous pass join the running tasks, in
//     the order they were added.
// So a task added during a pass is first updated in the next one; a task
// ended by another task earlier in the same walk is still updated in it.
#include <deque>
#include <list>

#include "basekit/foundation/containers/smartpointer.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/task.h"

namespace common {

class LOBBYKIT_API TaskManager {
public:
    // The process-wide manager, made on first use, destroyed at exit.
    static TaskManager& Instance();
    // Update of the singleton.
    static void Tick();

    TaskManager();
    TaskManager(const TaskManager&) = default;
    TaskManager& operator=(const TaskManager&) = default;
    // Ends the running tasks, then releases the queued and new ones.
    virtual ~TaskManager();

    // Appends the task to the new tasks, then calls its Init. A false Init
    // logs "AddTask: Failed to initialize task \"<name>\"." and keeps the
    // task. A null pointer is ignored.
    void AddTask(SmartPointer<Task> task);
    // Takes every occurrence of the task out of the new tasks at once (a
    // task that never ran never will) and queues it for removal from the
    // running tasks at the start of the next pass.
    void RemoveTask(SmartPointer<Task> task);
    // Empties the running tasks, releasing each. New tasks and the removal
    // queue stay.
    void EndAllTasks();
    // True when a running task has exactly this name (case-sensitive); new
    // tasks are not running yet and are not found.
    bool TaskExist(const char* name) const;
    // One pass (above).
    void Update();

private:
    std::list<SmartPointer<Task>> running_;
    std::list<SmartPointer<Task>> new_;
    std::deque<SmartPointer<Task>> removals_;
};

} // namespace common
