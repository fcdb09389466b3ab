/*
 * Runs scripted tasks through the task manager one pass at a time and compares a journal of what
 * they did with the expected text; a separate test covers the state machine. A ScriptTask writes
 * its updates and its deletion into the journal behind g_journal, and its script picks the code
 * the manager gets back. The singleton manager outlives a test, so its tasks must be ended while
 * g_journal is still set. A task added between passes joins in the next pass and is first updated
 * in the one after, which is why the expected calls start at pass 2.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "lobbykit/tasks/statemachine.h"
#include "lobbykit/tasks/task.h"
#include "lobbykit/tasks/taskmanager.h"
#include "tests/support/testenv.h"

namespace {

using common::Task;
using common::TaskManager;

// What the tasks of a test did: "A1 B1 A2" (task and pass of each update),
// the names of the deleted tasks in order, the elapsed times seen.
struct TaskJournal {
    int pass = 0;
    std::string calls;
    std::string deleted;
    std::vector<float> elapsed;
    // These raw pointers keep no task alive. Names must differ among live tasks: a second task of
    // the same name would replace the first one's entry.
    std::map<std::string, Task*> tasks;  // the live tasks by name
};
TaskJournal* g_journal = nullptr;

class ScriptTask : public Task {
public:
    using Script = std::function<UpdateCode(int pass)>;
    // The task registers itself so that a script can reach another task through Named without
    // holding a reference that would delay its deletion.
    ScriptTask(const char* name, Script script, bool init) : Task(name), script_(std::move(script)), init_(init) {
        g_journal->tasks[name] = this;
    }
    // Noting the name here, not at the request to end, makes the journal show when the last
    // reference went. It writes through g_journal without a null check.
    ~ScriptTask() override {
        g_journal->deleted += GetName();
        g_journal->tasks.erase(GetName());
    }
    UpdateCode Update(float elapsed) override {
        g_journal->calls += (g_journal->calls.empty() ? "" : " ") + GetName() + std::to_string(g_journal->pass);
        g_journal->elapsed.push_back(elapsed);
        return script_ ? script_(g_journal->pass) : CONTINUE;
    }
    bool Init() override { return init_; }

private:
    Script script_;
    bool init_;
};

// Throws std::out_of_range when no live task has the name.
Task* Named(const std::string& name) { return g_journal->tasks.at(name); }

void Add(const char* name, ScriptTask::Script script = nullptr, bool init = true) {
    TaskManager::Instance().AddTask(SmartPointer<Task>(new ScriptTask(name, std::move(script), init)));
}

// The singleton, emptied, on the manual clock: each pass is one frame that
// refreshes the latest tick as the main loop does.
class TaskManagerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        g_journal = &journal;
        // Takes in what an earlier test left queued, so that EndAllTasks can end it, and moves the
        // manager's time stamp up to now.
        Frame(0);
        manager.EndAllTasks();
        // Comes last, to drop what the leftovers wrote. Assigning keeps the journal's address, so
        // g_journal stays valid.
        journal = TaskJournal();
    }
    void TearDown() override {
        manager.Update();  // the queued removals and new tasks
        manager.EndAllTasks();
        g_journal = nullptr;
        FoundationTest::TearDown();
    }
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        // Must come before Update: without this refresh the manager would not see the advanced
        // clock and would report 0 elapsed seconds.
        Tick live(true);
        ++journal.pass;
        manager.Update();
    }
    // Lists the names in the fixed order of the loop, not in the order the tasks run; a task of
    // another name is not reported.
    std::string Running() const {
        std::string names;
        for (const char* name : {"A", "B", "C", "D", "X"}) {
            if (manager.TaskExist(name)) names += name;
        }
        return names;
    }

    TaskManager& manager = TaskManager::Instance();
    TaskJournal journal;
};

TEST_F(TaskManagerTest, PassesInTheirOrder) {
    using Code = Task::UpdateCode;
    struct Case {
        const char* name;
        std::function<void()> add;  // before the first pass
        int passes;
        const char* calls;
        const char* running;  // after the last pass
        const char* deleted;
    };
    // In the third case all three tasks join in pass 1. In pass 2 A runs, then B adds D and ends
    // everything, so C gets no turn; D still joins and runs in pass 3, giving "A2 B2 D3". A and C
    // are deleted before B, whose own Update was still being run.
    const Case cases[] = {
        {"new tasks run from the next pass, in order", [] { Add("A"); Add("B"); }, 2, "A2 B2", "AB", ""},
        {"done twice in a row", [] {
             Add("A", [](int) { return Task::DONE; });
             Add("B", [](int) { return Task::DONE; });
             Add("C");
         }, 3, "A2 B2 C2 C3", "C", "AB"},
        {"end all tasks ends the walk; tasks added in it still join", [] {
             Add("A");
             Add("B", [](int pass) {
                 if (pass == 2) Add("D");
                 return pass == 2 ? Task::END_ALL_TASKS : Task::CONTINUE;
             });
             Add("C");
         }, 3, "A2 B2 D3", "D", "ACB"},
        {"a task ended by an earlier one still runs in that walk", [] {
             Add("A", [](int pass) {
                 // The end only takes effect after the walk, so C still has its turn in pass 2 and
                 // is missing from pass 3.
                 if (pass == 2) Named("C")->EndTask();
                 return Task::CONTINUE;
             });
             Add("B");
             Add("C");
         }, 3, "A2 B2 C2 A3 B3", "AB", "C"},
        {"a task that ends itself runs no more", [] {
             Add("A", [](int) {
                 Named("A")->EndTask();
                 return Task::CONTINUE;
             });
             Add("B");
         }, 3, "A2 B2 B3", "B", "A"},
        {"a task that ends all tasks itself ends the walk", [] {
             Add("A", [](int) {
                 TaskManager::Instance().EndAllTasks();
                 return Task::CONTINUE;
             });
             Add("B");
         }, 3, "A2", "", "BA"},
        {"a removed new task never runs", [] {
             Add("A");
             Add("X");
             // Wrapping the raw pointer again works only because the smart pointers share one
             // count per task. One removal undoes both additions, and "X" is noted as deleted
             // once.
             TaskManager::Instance().AddTask(SmartPointer<Task>(Named("X")));  // twice
             TaskManager::Instance().RemoveTask(SmartPointer<Task>(Named("X")));
         }, 2, "A2", "A", "X"},
        {"a task added by a task runs from the next pass", [] {
             Add("A", [](int pass) {
                 if (pass == 2) Add("B");
                 return Code(Task::CONTINUE);
             });
         }, 4, "A2 A3 B3 A4 B4", "AB", ""},
        {"a failed Init is logged and the task runs", [] { Add("A", nullptr, false); }, 2, "A2", "A", ""},
        {"an unknown result counts as continue", [] { Add("A", [](int) { return Code(7); }); }, 3, "A2 A3", "A", ""},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // Clears up after the previous case in the order SetUp uses: queued tasks join, all are
        // ended, and only then is the journal emptied.
        Frame(0);
        manager.EndAllTasks();
        journal = TaskJournal();
        one.add();
        EXPECT_EQ(Running(), "");  // new tasks are not running yet
        for (int pass = 0; pass < one.passes; ++pass) Frame(10);
        EXPECT_EQ(journal.calls, one.calls);
        EXPECT_EQ(Running(), one.running);
        EXPECT_EQ(journal.deleted, one.deleted);
    }
    // The cases share one log file, so the line from the failed Init is looked for after the loop.
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find(
                  "common.taskmanager - ERROR AddTask: Failed to initialize task \"A\".\n"),
              std::string::npos);
}

TEST_F(TaskManagerTest, EveryTaskOfAPassSeesTheFrameTimeSinceThePreviousPass) {
    Add("A");
    Add("B");
    Frame(250);  // they join
    Frame(0);    // an empty pass still moves the time stamp
    Frame(125);
    Frame(70000);
    // Three passes with two tasks each give six values. The 250 ms belong to the pass in which the
    // tasks joined, so nobody was told of them. The values are exact as floats, so comparing with
    // == works.
    EXPECT_EQ(journal.elapsed, (std::vector<float>{0.0f, 0.0f, 0.125f, 0.125f, 70.0f, 70.0f}));
    // Only the frame's refresh counts, not the clock alone.
    clock.Advance(500);
    manager.Update();
    EXPECT_EQ(journal.elapsed.back(), 0.0f);
}

TEST_F(TaskManagerTest, TaskExistFindsRunningTasksByExactName) {
    Add("Downloader");
    EXPECT_FALSE(manager.TaskExist("Downloader"));
    Frame(1);
    EXPECT_TRUE(manager.TaskExist("Downloader"));
    EXPECT_FALSE(manager.TaskExist("downloader"));
    EXPECT_FALSE(manager.TaskExist("Download"));
    EXPECT_FALSE(manager.TaskExist(nullptr));
    manager.AddTask(SmartPointer<Task>());  // ignored
    Frame(1);
    EXPECT_EQ(journal.calls, "Downloader2");
}

// The first pass of the process starts the time stamp, so the second one
// reports the time since the first, however long the process ran before.
// Run in a fresh process (nothing may pass before).
class TaskManagerFirstPassDeathTest : public FoundationTest {};

TEST_F(TaskManagerFirstPassDeathTest, StartsTheTimeStamp) {
    // This style starts the test program again for the child, which then runs this test alone, so
    // no earlier pass has set the time stamp.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child cannot report a failed expectation to the parent, so the comparison travels as the
    // exit code. The task joins in the pass at 90 s and is updated once, 0.125 s later.
    EXPECT_EXIT(
        {
            TaskJournal journal;
            g_journal = &journal;
            TaskManager own;
            own.AddTask(SmartPointer<Task>(new ScriptTask("A", nullptr, true)));
            clock.Advance(90000);
            Tick(true).Update();
            own.Update();
            clock.Advance(125);
            Tick(true).Update();
            own.Update();
            std::exit(journal.elapsed == std::vector<float>{0.125f} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class Owner {
public:
    bool First() { return ++runs > 0; }
    bool Second() { return false; }
    bool Third() { return true; }
    int runs = 0;
};

TEST(StateMachineTest, RegistrationRules) {
    using Machine = zr2::common::StateMachine<Owner>;
    Owner owner;
    Owner other;
    Machine states;
    // A refused null owner leaves the machine open for the next Init; once an owner is set, a
    // second one is refused.
    EXPECT_FALSE(states.Init(nullptr));
    EXPECT_TRUE(states.Init(&owner));
    EXPECT_FALSE(states.Init(&other));
    EXPECT_EQ(states.GetOwner(), &owner);

    EXPECT_EQ(states.GetStateIndex(), -1);
    EXPECT_EQ(states.GetCurrentState(), nullptr);
    EXPECT_FALSE(states.SetState(&Owner::First));  // not registered
    states.AddState(&Owner::First);
    states.AddState(&Owner::Second);
    // Neither the duplicate nor the null takes an index, so First stays 0, Second stays 1 and
    // index 2 is out of range.
    states.AddState(&Owner::First);  // once only
    states.AddState(nullptr);
    EXPECT_EQ(states.FindState(&Owner::First), 0);
    EXPECT_EQ(states.FindState(&Owner::Second), 1);
    EXPECT_EQ(states.FindState(&Owner::Third), -1);
    EXPECT_EQ(states.FindState(nullptr), -1);
    EXPECT_EQ(states.GetState(1), &Owner::Second);
    EXPECT_EQ(states.GetState(2), nullptr);
    EXPECT_EQ(states.GetState(-1), nullptr);

    EXPECT_TRUE(states.SetState(&Owner::Second));
    EXPECT_EQ(states.GetStateIndex(), 1);
    EXPECT_FALSE(states.SetState(&Owner::Third));
    EXPECT_FALSE(states.SetStateIndex(2));
    // The two refused changes left the current state as it was.
    EXPECT_EQ(states.GetCurrentState(), &Owner::Second);
    EXPECT_TRUE(states.SetStateIndex(0));

    // The owner runs the current state; a copy carries owner, state and list.
    Machine copy(states);
    EXPECT_EQ(copy.GetOwner(), &owner);
    EXPECT_EQ(copy.GetStateIndex(), 0);
    EXPECT_TRUE((owner.*copy.GetCurrentState())());
    EXPECT_EQ(owner.runs, 1);
    EXPECT_TRUE(copy.SetStateIndex(1));
    // The copy has its own current state, so moving it to 1 leaves the original at 0.
    EXPECT_EQ(states.GetStateIndex(), 0);
}

} // namespace
