/*
 * A task moves through three containers: AddTask puts it in new_, the end of a pass moves it to
 * running_, and removals_ holds what the next pass drops first. A task may therefore add or remove
 * tasks during its update without touching the list being walked. EndAllTasks is the exception,
 * and the walk in Update checks for it.
 */
#include "lobbykit/tasks/taskmanager.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"

namespace common {

namespace {
ZR_MODULE_LOG(Logger, "common.taskmanager")
}

TaskManager& TaskManager::Instance() {
    static TaskManager manager;
    return manager;
}

void TaskManager::Tick() { Instance().Update(); }

TaskManager::TaskManager() = default;

TaskManager::~TaskManager() {
    EndAllTasks();
    removals_.clear();
    new_.clear();
    running_.clear();
}

void TaskManager::AddTask(SmartPointer<Task> task) {
    if (!task) return;
    // Queued before Init, so a task that calls EndTask from its own Init is found in new_ and
    // taken out again.
    new_.push_back(task);
    if (!task->Init()) Logger().Error("AddTask: Failed to initialize task \"%s\".", task->GetName().c_str());
}

void TaskManager::RemoveTask(SmartPointer<Task> task) {
    new_.remove(task);
    removals_.push_back(task);
}

void TaskManager::EndAllTasks() {
    // Released outside the list: a task's destructor may call the manager.
    std::list<SmartPointer<Task>> ending;
    ending.swap(running_);
}

bool TaskManager::TaskExist(const char* name) const {
    if (!name) return false;
    for (const SmartPointer<Task>& task : running_) {
        if (task->GetName() == name) return true;
    }
    return false;
}

void TaskManager::Update() {
    while (!removals_.empty()) {
        // This copy holds the task until both containers are consistent again, as its destructor
        // may call the manager.
        SmartPointer<Task> task = removals_.front();
        removals_.pop_front();
        running_.remove(task);
    }

    // The frame time of the previous pass; the first pass starts it.
    static ::Tick previous;
    const uint32_t elapsedMs = previous.Elapsed();
    const float elapsed = static_cast<float>(elapsedMs) * 0.001f;
    previous.Update();

    for (auto it = running_.begin(); it != running_.end();) {
        SmartPointer<Task> task = *it;  // kept alive through its own call
        const Task::UpdateCode code = task->Update(elapsed);
        // This test must come before the iterator is used again: EndAllTasks has swapped the nodes
        // away and freed them.
        if (running_.empty()) break;  // the task ended all tasks
        if (code == Task::DONE) {
            it = running_.erase(it);
        } else if (code == Task::END_ALL_TASKS) {
            EndAllTasks();
            break;
        } else {
            ++it;
        }
    }

    running_.splice(running_.end(), new_);
}

} // namespace common
