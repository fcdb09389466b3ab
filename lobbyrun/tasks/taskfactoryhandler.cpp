#include "lobbyrun/tasks/taskfactoryhandler.h"

#include <utility>

namespace lobbyrun {
namespace taskfactory {

TaskFactoryHandler& TaskFactoryHandler::Instance() {
    static TaskFactoryHandler registry;
    return registry;
}

TaskFactoryHandler::TaskFactoryHandler() = default;

TaskFactoryHandler::~TaskFactoryHandler() = default;

// The factories of a component outlive its library, which is unloaded
// before the registry goes: the object's dynamic type, described by the
// unloaded library, is not checked by the sanitizer.
__attribute__((no_sanitize("vptr"))) void TaskFactoryHandler::FactoryDeleter::operator()(
    TaskFactoryBase* factory) const {
    // The one delete of a factory: through the base, whose destructor is not
    // virtual on purpose (taskfactory.h). TaskFactory<T> adds no member, so
    // nothing of the object is left undestroyed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete factory;
#pragma GCC diagnostic pop
}

void TaskFactoryHandler::AddFactory(TaskFactoryBase* factory) {
    if (!factory) return;
    std::unique_ptr<TaskFactoryBase, FactoryDeleter> owned(factory);
    std::string name = factory->GetName();
    auto found = factories.find(name);
    if (found == factories.end()) {
        factories.emplace(std::move(name), std::move(owned));
    } else if (found->second.get() == factory) {
        owned.release();  // registered already: it stays
    }
}

common::Task* TaskFactoryHandler::Create(std::string name) {
    auto found = factories.find(name);
    return found == factories.end() ? nullptr : found->second->CreateTask();
}

} // namespace taskfactory
} // namespace lobbyrun
