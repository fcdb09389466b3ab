/*
 * Drives the task handler with real test libraries: a section of the configuration names tasks and
 * the library of each, and a setup loads the library, lets it register its factories and starts
 * the tasks. Most tests ask for a setup by message and compare the replies, including those the
 * libraries send when they register and unregister. Others look at the log, the task manager or
 * the number of recorded components. Tasks must end before their library is unloaded, which sets
 * the order of the clean-up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "lobbyrun/tasks/taskhandler.h"
#include "tests/lobbyrun/flowdriver.h"
#include "tests/lobbyrun/peers.h"
#include "tests/support/testenv.h"

namespace {

using lobbyrun::taskfactory::TaskFactoryHandler;
using lobbyrun::taskfactory::TaskFactoryHandlerTestPeer;
using lobbyrun::taskfactory::TaskHandler;
using lobbyrun::taskfactory::TaskHandlerTestPeer;

// The components are the test libraries "liblobbycomponenta.so" (tasks
// TaskA and TaskB) and "liblobbycomponentb.so" (its registration fails) of
// the program folder; "libinherittest.so" exports no "RegisterTasks".
const char* const kConfig = R"(; the lobby components of the tests
{ = Lobby
 TaskA = lobbycomponenta.dll
 ; the same library in other letters
 TaskB = LobbyComponentA.DLL
}
{ = Empty
}
{ = Refusing
 TaskC = lobbycomponentb.dll
}
{ = RefusingAgain
 TaskD = LOBBYCOMPONENTB.dll
}
{ = Middle
 TaskA = lobbycomponenta.dll
 NoSuchTask = lobbycomponenta.dll
 TaskB = lobbycomponenta.dll
}
{ = Missing
 TaskA = nosuchcomponent.dll
}
{ = NoExport
 TaskA = inherittest.dll
}
)";

// The process-wide handler made afresh with the configuration above; at
// the end the tasks are ended before the components are unloaded (as the
// lobby core's exit does) and the registry is emptied.
class TaskHandlerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_lobby.xrs", kConfig);
        // A fresh handler has not read a configuration yet, so it cannot keep that of an earlier
        // test.
        TaskHandlerTestPeer::Reset(handler);
        driver = std::make_unique<flowtest::FlowDriver>(clock);
    }
    // Resetting the handler unloads the libraries, so the tasks end first. The messages sent by
    // unregistering are drained from the queue at the end, so the next test does not receive them.
    void TearDown() override {
        EndTasks();
        TaskHandlerTestPeer::Reset(handler);
        TaskFactoryHandlerTestPeer::Clear(TaskFactoryHandler::Instance());
        driver.reset();
        msgcoord::Coordinator::Instance().ProcessQueue();
        FoundationTest::TearDown();
    }
    static void EndTasks() {
        common::TaskManager::Instance().Update();
        common::TaskManager::Instance().EndAllTasks();
    }
    // Whether a task of that name runs after the next pass.
    static bool Running(const char* name) {
        common::TaskManager::Instance().Update();
        return common::TaskManager::Instance().TaskExist(name);
    }
    // Sets up the section through the handler's message; what was delivered.
    std::vector<std::string> SetupMessage(const std::string& section) {
        driver->Send("TaskHandler.Setup " + section);
        // The driver leaves its own request out, so this holds only the replies.
        return driver->Take();
    }
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }

    // Reset builds the new handler at the same address, so this reference stays usable after it.
    TaskHandler& handler = TaskHandler::Instance();
    std::unique_ptr<flowtest::FlowDriver> driver;
};

using Messages = std::vector<std::string>;

TEST_F(TaskHandlerTest, LoadsALibraryOnceAndRunsTheSectionsTasks) {
    // The section is found although the file writes it "Lobby". Its two entries spell one library
    // differently, yet it registers once and counts as one component.
    EXPECT_EQ(SetupMessage("lobby"),
              (Messages{"TestComponent.RegisterTasks lobbycomponenta", "TaskHandler.Setup.Done"}));
    EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 1u);
    EXPECT_TRUE(Running("TaskA"));
    EXPECT_TRUE(Running("TaskB"));
    // Set up again: the tasks again, the library not.
    EXPECT_EQ(SetupMessage("Lobby"), Messages{"TaskHandler.Setup.Done"});
}

TEST_F(TaskHandlerTest, EmptyAndMissingSections) {
    EXPECT_EQ(SetupMessage("Empty"), Messages{"TaskHandler.Setup.Done"});
    EXPECT_EQ(SetupMessage("Nowhere"), Messages{"TaskHandler.Setup.Failed"});
    EXPECT_TRUE(Logged("Setup: unable to enter chunk (Nowhere)"));
    // The failed search before this does not keep a later setup from finding its section.
    EXPECT_EQ(SetupMessage("Lobby"),
              (Messages{"TestComponent.RegisterTasks lobbycomponenta", "TaskHandler.Setup.Done"}));
    // Without a section name there is no reply, neither Done nor Failed.
    driver->Send("TaskHandler.Setup");
    EXPECT_TRUE(driver->Take().empty());
}

// The first failure is logged with the library's name, the second with the task's. By then the
// library counts as loaded under its other spelling, so the setup gets as far as creating TaskD
// and finds no factory.
TEST_F(TaskHandlerTest, ALibraryThatFailedToRegisterStaysLoaded) {
    EXPECT_EQ(SetupMessage("Refusing"),
              (Messages{"TestComponent.RegisterTasks lobbycomponentb", "TaskHandler.Setup.Failed"}));
    EXPECT_TRUE(Logged("LoadComponent(): Failed to register tasks in component (lobbycomponentb.dll)"));
    EXPECT_TRUE(Logged("Setup: unable to load component (LOBBYCOMPONENTB.DLL)"));
    // Not loaded again: its tasks have no factory.
    EXPECT_EQ(SetupMessage("RefusingAgain"), Messages{"TaskHandler.Setup.Failed"});
    EXPECT_TRUE(Logged("Setup: unable to load component (TaskD)"));
    EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 1u);
}

TEST_F(TaskHandlerTest, AFailingItemLeavesTheEarlierTasksRunning) {
    // The items run in file order: TaskA starts, NoSuchTask has no factory and ends the setup, and
    // TaskB is not reached although its library is loaded.
    EXPECT_FALSE(handler.Setup("Middle"));
    EXPECT_TRUE(Logged("Setup: unable to load component (NoSuchTask)"));
    EXPECT_TRUE(Running("TaskA"));
    EXPECT_FALSE(Running("TaskB"));
    // The next setup searches the top level again.
    EXPECT_TRUE(handler.Setup("Empty"));
}

TEST_F(TaskHandlerTest, LibrariesThatCannotServe) {
    EXPECT_FALSE(handler.Setup("Missing"));
    EXPECT_TRUE(Logged("LoadComponent(): Failed to load component (nosuchcomponent.dll)"));
    EXPECT_TRUE(Logged("Setup: unable to load component (NOSUCHCOMPONENT.DLL)"));
    // A library that could not be loaded is not recorded, unlike the next one, which loads but
    // lacks the function.
    EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 0u);
    EXPECT_FALSE(handler.Setup("NoExport"));
    EXPECT_TRUE(Logged("LoadComponent(): Failed to get register task function in component (inherittest.dll)"));
    EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 1u);  // recorded all the same
}

TEST_F(TaskHandlerTest, AMissingConfigurationFailsEverySetup) {
    std::remove("xrs/config_lobby.xrs");
    // The reset comes after the file is removed, so the handler has no configuration in memory to
    // fall back on. The setup below tries to load it again and fails too.
    TaskHandlerTestPeer::Reset(handler);
    EXPECT_FALSE(handler.Load());
    EXPECT_EQ(SetupMessage("Lobby"), Messages{"TaskHandler.Setup.Failed"});
    EXPECT_TRUE(Logged("Setup(): Failed to load (xrs/config_lobby.xrs)"));
}

TEST_F(TaskHandlerTest, UnloadsInNameOrderAfterUnregistering) {
    EXPECT_FALSE(handler.Setup("Refusing"));
    EXPECT_TRUE(handler.Setup("Lobby"));
    // Discards the messages from registering, so that the check below sees only those from
    // unloading.
    driver->Take();
    EndTasks();
    TaskHandlerTestPeer::Reset(handler);
    // Component b was loaded first, yet a is unregistered first. The one whose registration failed
    // is unregistered as well.
    EXPECT_EQ(driver->Take(), (Messages{"TestComponent.UnregisterTasks lobbycomponenta",
                                        "TestComponent.UnregisterTasks lobbycomponentb"}));
    EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 0u);
}

TEST_F(TaskHandlerTest, CopiesTakeTheSubscriptionAndShareTheLibraries) {
    {
        TaskHandler copy(handler);
        EXPECT_FALSE(TaskHandlerTestPeer::HasSubscription(handler));
        EXPECT_EQ(SetupMessage("Lobby"),
                  (Messages{"TestComponent.RegisterTasks lobbycomponenta", "TaskHandler.Setup.Done"}));
        // The copy answered the message, so the library is recorded there and not in the original.
        EXPECT_EQ(TaskHandlerTestPeer::ComponentCount(handler), 0u);
        // The copy unloads the library at the end of this block, so the tasks have to end before
        // that.
        EndTasks();
        { TaskHandler second(copy); }  // the library stays with the first copy
        EXPECT_TRUE(driver->Take().empty());
    }
    EXPECT_EQ(driver->Take(), Messages{"TestComponent.UnregisterTasks lobbycomponenta"});
}

// Library names stay below the program folder.
TEST_F(TaskHandlerTest, RefusesNamesOutsideTheProgramFolder) {
    // Static, because the functions below are passed as plain function pointers and so cannot
    // capture a local variable. It outlives the test, hence the clearing.
    static std::vector<std::string> loaded;
    loaded.clear();
    TaskHandlerTestPeer::UseLibraryCalls(
        handler,
        [](const std::string& file) -> void* {
            loaded.push_back(file);
            return nullptr;
        },
        [](void*, const char*) -> void* { return nullptr; }, [](void*) { return true; });
    CResData config;
    // In a quoted value two backslashes stand for one, so UpBack names ..\x.dll.
    ASSERT_TRUE(config.Import(R"({ = Up
 T = ../x.dll
}
{ = UpBack
 T = "..\\x.dll"
}
{ = Inner
 T = sub/../x.dll
}
{ = Absolute
 T = /usr/lib/x.dll
}
{ = Drive
 T = "c:\\x.dll"
}
{ = Below
 T = "sub\\x.dll"
}
)"));
    // Marks the configuration as loaded, so the file written by SetUp is not used.
    TaskHandlerTestPeer::UseConfig(handler, config);
    // Inner is refused although its path would lead back into the program folder.
    const char* const refused[][2] = {{"Up", "../x.dll"},
                                      {"UpBack", "..\\x.dll"},
                                      {"Inner", "sub/../x.dll"},
                                      {"Absolute", "/usr/lib/x.dll"},
                                      {"Drive", "c:\\x.dll"}};
    for (const auto& [section, name] : refused) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(handler.Setup(section));
        EXPECT_TRUE(Logged(std::string("LoadComponent(): Failed to load component (") + name + ")"));
    }
    // The refused names never reached the loader. The failed setups alone would not prove it,
    // since this loader fails for every name.
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(handler.Setup("Below"));
    // An accepted name reaches the loader with its backslash turned into a slash.
    EXPECT_EQ(loaded, std::vector<std::string>{"sub/x.dll"});
}

// At process exit the handler goes before the task registry: the
// components are unregistered and unloaded, then the registry deletes
// their factories without running code of the unloaded libraries.
using TaskHandlerExitDeathTest = TaskHandlerTest;

TEST_F(TaskHandlerExitDeathTest, UnloadsTheComponentsBeforeTheRegistryGoes) {
    // In this style the child process starts the test program anew and runs just this test,
    // instead of going on from a fork of the present process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit call runs the destructors of the process-wide objects but not TearDown, so the
    // child ends its tasks itself. A crash while the registry is destroyed would spoil the exit
    // code 0, and a failed setup gives 1. The pattern is looked for in the child's error output,
    // where the component reports being unregistered.
    EXPECT_EXIT(
        {
            if (!handler.Setup("Lobby")) std::exit(1);
            EndTasks();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "UnregisterTasks lobbycomponenta");
}

} // namespace
