/*
 * Checks how the task registry finds factories by name and who owns them. Each test registers
 * factories made with new, then asks for tasks by name and tells by the task's own name which
 * factory made it. The registry is shared by the whole process, so it is emptied around each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "lobbykit/tasks/task.h"
#include "lobbyrun/tasks/taskfactory.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "tests/lobbyrun/peers.h"

namespace {

using lobbyrun::taskfactory::TaskFactory;
using lobbyrun::taskfactory::TaskFactoryHandler;
using lobbyrun::taskfactory::TaskFactoryHandlerTestPeer;

class FirstTask : public common::Task {
public:
    FirstTask() : Task("First") {}
};

class SecondTask : public common::Task {
public:
    SecondTask() : Task("Second") {}
};

// The process-wide registry, emptied before and after each test. Tasks
// and factories left behind would show as leaks.
class TaskFactoryHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { TaskFactoryHandlerTestPeer::Clear(registry); }
    void TearDown() override { TaskFactoryHandlerTestPeer::Clear(registry); }
    // The name of the task the registry makes under name; "-" for none.
    std::string Made(const char* name) {
        // The caller owns the created task, and an unknown name gives null.
        std::unique_ptr<common::Task> task(registry.Create(name));
        return task ? task->GetName() : "-";
    }

    TaskFactoryHandler& registry = TaskFactoryHandler::Instance();
};

TEST_F(TaskFactoryHandlerTest, CreatesTasksByTheirExactName) {
    registry.AddFactory(new TaskFactory<FirstTask>("URLDispatcher"));
    registry.AddFactory(new TaskFactory<SecondTask>("FilemapClient"));
    EXPECT_EQ(Made("URLDispatcher"), "First");
    EXPECT_EQ(Made("FilemapClient"), "Second");
    // Letter case counts, and the empty name finds nothing.
    EXPECT_EQ(Made("urldispatcher"), "-");
    EXPECT_EQ(Made(""), "-");
}

TEST_F(TaskFactoryHandlerTest, TheFirstRegistrationOfANameWins) {
    auto* first = new TaskFactory<FirstTask>("URLDispatcher");
    registry.AddFactory(first);
    registry.AddFactory(new TaskFactory<SecondTask>("URLDispatcher"));  // deleted at once
    registry.AddFactory(first);                                         // registered already: kept
    registry.AddFactory(nullptr);
    EXPECT_EQ(TaskFactoryHandlerTestPeer::Count(registry), 1u);
    EXPECT_EQ(Made("URLDispatcher"), "First");
    // Reading the name through the old pointer relies on the second registration of the same
    // object not having deleted it.
    EXPECT_EQ(first->GetName(), "URLDispatcher");
}

} // namespace
