/*
 * Implements the part common to the task factories, the stored name; creating tasks is left to the
 * derived classes.
 */
#include "lobbyrun/tasks/taskfactory.h"

namespace lobbyrun {
namespace taskfactory {

TaskFactoryBase::TaskFactoryBase(std::string name) : name(std::move(name)) {}

TaskFactoryBase::~TaskFactoryBase() = default;

std::string TaskFactoryBase::GetName() { return name; }

} // namespace taskfactory
} // namespace lobbyrun
