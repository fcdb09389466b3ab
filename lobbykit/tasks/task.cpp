#include "lobbykit/tasks/task.h"

#include "lobbykit/tasks/taskmanager.h"

namespace common {

Task::Task(const char* name) : m_name(name ? name : "") {}

// The destructor runs this class's Done only: a derived task is already
// gone when it runs.
Task::~Task() { Task::Done(); }

Task::UpdateCode Task::Update(float) { return CONTINUE; }

bool Task::Init() { return true; }

void Task::Done() {}

void Task::EndTask() { TaskManager::Instance().RemoveTask(SmartPointer<Task>(this)); }

} // namespace common
