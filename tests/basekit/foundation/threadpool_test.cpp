// ThreadPool, CoQueue and the persistent pool with its ".task" files.
// Workers never end: tests wait for tasks through condition variables and
// never join a worker; the process globals stay for the whole process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/foundation/threads/threadpool.h"
#include "tests/basekit/foundation/processglobals.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

using peers::Gate;

namespace {

// Upper bound for a wait, so that a task that never runs fails the test instead of hanging it.
constexpr auto kWait = std::chrono::seconds(30);

// What the tasks did, in order.
class Journal {
public:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Searches the whole history, so an event that was added before the call counts too. Returns
    // false if it has not come after kWait.
    bool WaitFor(const std::string& event) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, kWait, [&] {
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    // Returns a copy made under the lock, so the caller can walk it while workers go on adding.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(lock_);
        return events_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// Runs steps times; with a gate it first reports "<name>:start" and waits.
class StepTask : public ThreadPoolTask {
public:
    StepTask(std::string name, Journal& journal, int steps = 1, Gate* gate = nullptr)
        : name_(std::move(name)), journal_(journal), steps_(steps), gate_(gate) {}
    // Returning true asks for another run. With steps 3 the counter goes to 2, 1 and 0, which
    // gives true, true, false and three journal entries.
    bool TaskCallback() override {
        if (gate_) {
            // Reported before the wait, so a test that sees this event knows that a worker is held
            // inside the callback.
            journal_.Add(name_ + ":start");
            gate_->Wait();
            // Cleared after the first pass, so further steps neither report a start nor wait
            // again.
            gate_ = nullptr;
        }
        journal_.Add(name_);
        return --steps_ > 0;
    }

private:
    std::string name_;
    Journal& journal_;
    int steps_;
    Gate* gate_;
};

// Occupies every worker at once. When all have arrived, every task that a
// worker took before has finished and is idle again. Barriers stay for the
// rest of the process: their workers still touch them after they return.
class Barrier : public ThreadPoolTask {
public:
    // Shared by the barriers of one Drain call and guarded by its lock; needed is set before the
    // first barrier is queued.
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        unsigned arrived = 0;
        unsigned needed = 0;
    };
    explicit Barrier(State& state) : state_(state) {}
    bool TaskCallback() override {
        std::unique_lock<std::mutex> lock(state_.lock);
        ++state_.arrived;
        // Wakes the barriers that arrived earlier as well as the thread waiting in Drain.
        state_.changed.notify_all();
        // Holds the worker until the last barrier has arrived. A held worker cannot take a second
        // barrier, so reaching needed means that many different workers are here.
        state_.changed.wait(lock, [&] { return state_.arrived >= state_.needed; });
        return false;
    }

private:
    State& state_;
};

// Queues one barrier per worker, three for a pool of three, and waits until they have met. A gate
// that still holds a worker must be opened first, or the wait runs into kWait and returns false.
// Tests call this before their tasks go out of scope, since a worker could otherwise still be
// using them.
bool Drain(ThreadPool& pool) {
    // The vector is never freed and keeps the pointers reachable, so a leak checker does not
    // report the states and barriers.
    static auto* keep = new std::vector<void*>;
    auto* state = new Barrier::State;
    keep->push_back(state);
    state->needed = static_cast<unsigned>(pool.GetSize());
    for (unsigned i = 0; i < state->needed; ++i) {
        auto* barrier = new Barrier(*state);
        keep->push_back(barrier);
        // The qualified call picks the base version even for a persistent pool, because a barrier
        // has no file to be written to.
        if (!pool.ThreadPool::AddTask(barrier)) return false;
    }
    std::unique_lock<std::mutex> lock(state->lock);
    return state->changed.wait_for(lock, kWait, [&] { return state->arrived >= state->needed; });
}

// A persistent task: its file holds its payload.
class FileTask : public PersistentThreadPoolTask {
public:
    FileTask(std::string payload, Journal& journal, Gate* gate = nullptr)
        : payload_(std::move(payload)), journal_(journal), gate_(gate) {}
    ~FileTask() override = default;
    bool Serialize(QueueFile& file) override {
        // Remembers the path, since the pool clears the task's file name once the task has
        // finished or could not be written.
        pathAtSerialize = GetQueueFileName();
        if (failSerialize) {
            // Writes three bytes before failing, so the pool is left with a partly written file to
            // remove.
            file.Write("par", 3);
            return false;
        }
        // Passes the explicit size, so payloads with zero bytes are written in full.
        return file.Write(payload_.data(), payload_.size());
    }
    bool PersistentTaskCallback() override {
        if (gate_) {
            journal_.Add(payload_ + ":start");
            gate_->Wait();
            gate_ = nullptr;
        }
        journal_.Add(payload_);
        return false;
    }
    const std::string& Payload() const { return payload_; }
    std::string pathAtSerialize;
    bool failSerialize = false;

private:
    std::string payload_;
    Journal& journal_;
    Gate* gate_;
};

// The program's side of a restore: builds FileTasks and owns them.
struct Restored {
    // Declared before the tasks and therefore destroyed after them, because they hold a reference
    // to it.
    Journal journal;
    std::vector<std::unique_ptr<FileTask>> tasks;
    std::vector<std::string> payloads;
};

// Called by Init for a waiting file, with the Restored object as context. It copies the bytes and
// notes the payload before deciding, so a refused one is visible too. The payload "bad" gives
// null, which makes Init fail.
PersistentThreadPoolTask* Factory(const void* data, unsigned long size, void* context) {
    auto* restored = static_cast<Restored*>(context);
    std::string payload(static_cast<const char*>(data), size);
    restored->payloads.push_back(payload);
    if (payload == "bad") return nullptr;
    // The vector owns the task and the pool gets a plain pointer. Growing the vector moves the
    // unique_ptr, not the task, so pointers handed out earlier stay valid.
    restored->tasks.push_back(std::make_unique<FileTask>(payload, restored->journal));
    return restored->tasks.back().get();
}

// Follows symbolic links, so a link whose target is gone counts as absent.
bool Exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Gives the permission bits without the file type, or 0 if the path cannot be read.
unsigned Mode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class PoolTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        testenv::EnableLogging();
        processglobals::Install();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    // Reads the log afresh and accepts a match from anywhere in it, so the text has to be specific
    // enough to tell one case from another.
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
};

} // namespace

TEST_F(PoolTest, RunsEveryTaskUntilItsCallbackSaysDone) {
    ThreadPool pool;
    Journal journal;
    StepTask early("early", journal);
    // Before Init the pool refuses tasks, reports a length of 0 and cannot be resized; a size of 0
    // does not initialise it either.
    EXPECT_FALSE(pool.AddTask(&early));
    EXPECT_EQ(pool.GetQueueLength(), 0ul);
    EXPECT_FALSE(pool.SetSize(1));
    EXPECT_FALSE(pool.Init(0));
    ASSERT_TRUE(pool.Init(2));
    EXPECT_FALSE(pool.Init(2));
    EXPECT_EQ(pool.GetSize(), 2ul);
    // Asking for fewer workers succeeds but changes nothing: the two stay. The next call raises
    // the number to three.
    EXPECT_TRUE(pool.SetSize(1)) << "never fewer";
    EXPECT_EQ(pool.GetSize(), 2ul);
    ASSERT_TRUE(pool.SetSize(3));
    EXPECT_EQ(pool.GetSize(), 3ul);
    EXPECT_FALSE(pool.AddTask(nullptr));

    std::vector<std::unique_ptr<StepTask>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back(std::make_unique<StepTask>("t" + std::to_string(i), journal, 3));
        ASSERT_TRUE(pool.AddTask(tasks.back().get()));
    }
    // Has to come before the states are read and before the tasks are destroyed.
    ASSERT_TRUE(Drain(pool));
    std::vector<std::string> events = journal.Events();
    for (int i = 0; i < 5; ++i) {
        // Three workers share the five tasks, so the order of the 15 entries is open and the test
        // counts them by name.
        EXPECT_EQ(std::count(events.begin(), events.end(), "t" + std::to_string(i)), 3) << i;
        EXPECT_EQ(tasks[static_cast<size_t>(i)]->GetTaskState(), ThreadPoolTask::IDLE);
    }
    EXPECT_EQ(pool.GetQueueLength(), 0ul);
    std::string log = Log();
    for (const char* line : {"syncronization.threadpool - ERROR ThreadPool::AddTask: not initialised",
                             "ThreadPool::GetQueueLength: not initialised", "ThreadPool::SetSize: not initialised",
                             "ThreadPool::Init: requested pool size is 0", "ThreadPool::Init: already initialised",
                             "ThreadPool::AddTask: attempt to add NULL"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(PoolTest, OnlyAnIdleTaskCanBeQueued) {
    ThreadPool pool;
    ASSERT_TRUE(pool.Init(1));
    Journal journal;
    Gate gate;
    StepTask blocker("blocker", journal, 1, &gate), waiting("waiting", journal);
    ASSERT_TRUE(pool.AddTask(&blocker));
    // Without this wait the blocker could still be queued, and the RUNNING check below would
    // depend on timing.
    ASSERT_TRUE(journal.WaitFor("blocker:start"));
    EXPECT_EQ(blocker.GetTaskState(), ThreadPoolTask::RUNNING);
    EXPECT_FALSE(pool.AddTask(&blocker));
    ASSERT_TRUE(pool.AddTask(&waiting));
    EXPECT_EQ(waiting.GetTaskState(), ThreadPoolTask::QUEUED);
    EXPECT_FALSE(pool.AddTask(&waiting));
    // The running blocker is not counted, just the task behind it.
    EXPECT_EQ(pool.GetQueueLength(), 1ul);
    EXPECT_TRUE(Logged("ThreadPool::AddTask: attempt to add non-idle task"));
    gate.Open();
    ASSERT_TRUE(Drain(pool));
    // With a single worker the order is fixed, and the refused additions have left no extra runs.
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"blocker:start", "blocker", "waiting"}));
}

TEST_F(PoolTest, RemoveQueuedTasksMakesWaitingTasksIdle) {
    ThreadPool pool;
    // On a pool without Init this does nothing but log.
    pool.RemoveQueuedTasks();
    EXPECT_TRUE(Logged("ThreadPool::RemoveQueuedTasks: not initialised"));
    ASSERT_TRUE(pool.Init(1));
    Journal journal;
    Gate gate;
    StepTask blocker("blocker", journal, 1, &gate);
    StepTask a("a", journal), b("b", journal), c("c", journal);
    ASSERT_TRUE(pool.AddTask(&blocker));
    // The only worker must be inside the blocker before the others are queued; otherwise it could
    // take one of them and the length would not be 3.
    ASSERT_TRUE(journal.WaitFor("blocker:start"));
    for (StepTask* t : {&a, &b, &c}) ASSERT_TRUE(pool.AddTask(t));
    EXPECT_EQ(pool.GetQueueLength(), 3ul);
    // Empties the queue but does not touch the running blocker, which still finishes after the
    // gate opens.
    pool.RemoveQueuedTasks();
    EXPECT_EQ(pool.GetQueueLength(), 0ul);
    for (StepTask* t : {&a, &b, &c}) EXPECT_EQ(t->GetTaskState(), ThreadPoolTask::IDLE);
    gate.Open();
    ASSERT_TRUE(Drain(pool));
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"blocker:start", "blocker"}));
}

TEST_F(PoolTest, CoQueueHandsOutInOrder) {
    CoQueue queue;
    ASSERT_TRUE(queue.Init());
    Journal journal;
    StepTask a("a", journal), b("b", journal);
    ThreadPoolTask* got = nullptr;
    // A timeout of 0 returns false at once on an empty queue instead of waiting.
    EXPECT_FALSE(queue.Get(got, 0));
    queue.Put(&a);
    queue.Put(&b);
    EXPECT_EQ(queue.Size(), 2ul);
    ASSERT_TRUE(queue.Get(got, 0));
    EXPECT_EQ(got, &a);
    // One task is still queued, so the unlimited wait returns immediately. On an empty queue it
    // would block the test.
    ASSERT_TRUE(queue.Get(got, INFINITE));
    EXPECT_EQ(got, &b);
    EXPECT_EQ(queue.Size(), 0ul);
    EXPECT_FALSE(queue.Get(got, 0));
}

TEST_F(PoolTest, PersistentTasksAreWrittenToNumberedFilesUntilTheyFinish) {
    PersistentThreadPool pool;
    Restored restored;
    Journal journal;
    FileTask early("early", journal);
    EXPECT_FALSE(pool.AddTask(&early));
    EXPECT_TRUE(Logged("PersistentThreadPool::AddTask: not initialized yet"));
    // The folder may be given with backslashes. Init turns them into slashes and creates both
    // missing levels, open to the owner alone.
    ASSERT_TRUE(pool.Init(1, "data\\queue", "upload", Factory, &restored));
    EXPECT_EQ(Mode("data"), 0700u);
    EXPECT_EQ(Mode("data/queue"), 0700u);
    EXPECT_FALSE(Exists("data/queue/test_writability"));

    Gate gate;
    StepTask blocker("blocker", journal, 1, &gate);
    // The blocker is no persistent task, so it goes in through the base class. It gets no file and
    // uses up no number, which is why the first file below is number 1.
    ASSERT_TRUE(pool.ThreadPool::AddTask(&blocker));
    ASSERT_TRUE(journal.WaitFor("blocker:start"));
    // The length of 6 is given because the payload has a zero byte in second place; a plain C
    // string would end there.
    FileTask first(std::string("\x01\x00\xffone", 6), journal), second("two", journal);
    ASSERT_TRUE(pool.AddTask(&first));
    ASSERT_TRUE(pool.AddTask(&second));
    EXPECT_EQ(first.GetQueueFileName(), "data/queue/upload-00000001.task");
    EXPECT_EQ(second.GetQueueFileName(), "data/queue/upload-00000002.task");
    EXPECT_EQ(testenv::ReadFile("data/queue/upload-00000001.task"), std::string("\x01\x00\xffone", 6));
    EXPECT_EQ(testenv::ReadFile("data/queue/upload-00000002.task"), "two");
    EXPECT_EQ(Mode("data/queue/upload-00000001.task"), 0600u);

    // A queued task cannot be added again, and keeps its own file.
    EXPECT_FALSE(pool.AddTask(&first));
    EXPECT_EQ(first.GetQueueFileName(), "data/queue/upload-00000001.task");
    // The refused addition has not created a file under the next number.
    EXPECT_FALSE(Exists("data/queue/upload-00000003.task"));

    gate.Open();
    ASSERT_TRUE(Drain(pool));
    // A file exists as long as its task is waiting or running. When the callback reports the end,
    // the pool deletes the file and clears the name in the task.
    EXPECT_FALSE(Exists("data/queue/upload-00000001.task"));
    EXPECT_FALSE(Exists("data/queue/upload-00000002.task"));
    EXPECT_EQ(first.GetQueueFileName(), "");
    EXPECT_EQ(journal.Events(),
              (std::vector<std::string>{"blocker:start", "blocker", std::string("\x01\x00\xffone", 6), "two"}));
}

TEST_F(PoolTest, ASerializeFailureLeavesNoFile) {
    PersistentThreadPool pool;
    Restored restored;
    ASSERT_TRUE(pool.Init(1, "queue", "upload", Factory, &restored));
    Journal journal;
    FileTask broken("broken", journal);
    broken.failSerialize = true;
    EXPECT_FALSE(pool.AddTask(&broken));
    // The name is assigned before Serialize runs and taken away again after the failure, together
    // with the three bytes already written.
    EXPECT_EQ(broken.pathAtSerialize, "queue/upload-00000001.task");
    EXPECT_FALSE(Exists("queue/upload-00000001.task"));
    EXPECT_EQ(broken.GetQueueFileName(), "");
    EXPECT_EQ(broken.GetTaskState(), ThreadPoolTask::IDLE);
    EXPECT_TRUE(Logged("PersistentThreadPool::AddTask: task serialize failed to file queue/upload-00000001.task"));

    FileTask fine("fine", journal);
    ASSERT_TRUE(pool.AddTask(&fine));
    // The failed attempt has spent number 1, so this task gets 2.
    EXPECT_EQ(fine.pathAtSerialize, "queue/upload-00000002.task") << "numbers are never reused";
    ASSERT_TRUE(Drain(pool));
}

TEST_F(PoolTest, RestoresWaitingTasksInNameOrder) {
    ASSERT_EQ(mkdir("queue", 0700), 0);
    // Numbers are hexadecimal: 0000000a is 10. With a fixed width and small letters, name order
    // equals number order, so 3 comes before 10 although it is written second. The file with
    // another prefix and the one with another ending are passed over.
    testenv::WriteFile("queue/upload-0000000a.task", "ten");
    testenv::WriteFile("queue/upload-00000003.task", "three");
    testenv::WriteFile("queue/other-00000001.task", "other");
    testenv::WriteFile("queue/upload-00000004.txt", "not a task");

    PersistentThreadPool pool;
    std::list<std::string> names;
    Restored restored;
    // The trailing slash is accepted and not doubled in the paths below.
    ASSERT_TRUE(pool.Init(1, "queue/", "upload", Factory, &restored));
    FileTask next("next", restored.journal);
    ASSERT_TRUE(pool.AddTask(&next));
    // Numbering goes on after the highest restored one: 0x0a + 1 is 0x0b. The saved path is
    // compared because the worker may have finished the task already, which clears its name.
    EXPECT_EQ(next.pathAtSerialize, "queue/upload-0000000b.task");
    ASSERT_TRUE(Drain(pool));

    EXPECT_EQ(restored.payloads, (std::vector<std::string>{"three", "ten"}));
    // Restored tasks are queued during Init, so the single worker runs them before the new one.
    EXPECT_EQ(restored.journal.Events(), (std::vector<std::string>{"three", "ten", "next"}));
    ASSERT_TRUE(pool.ListQueueDir(names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(testenv::ReadFile("queue/other-00000001.task"), "other");

    testenv::WriteFile("queue/upload-00000010.task", "");
    testenv::WriteFile("queue/upload-00000002.task", "");
    // The prefix is compared with regard to case, so this file does not show up in the list.
    testenv::WriteFile("queue/Upload-00000001.task", "");
    ASSERT_TRUE(pool.ListQueueDir(names));
    EXPECT_EQ(names, (std::list<std::string>{"upload-00000002.task", "upload-00000010.task"}));
    EXPECT_TRUE(Logged("DEBUG PersistentThreadPool::Init: restoring 2 tasks from queue directory"));
}

TEST_F(PoolTest, AFileThatCannotBeRestoredStopsInitAndStays) {
    // The first four names hold no usable number: no hex digit, nothing at all, the reserved
    // ffffffff and a value beyond 32 bits. The last has a valid name, but its content makes the
    // factory return null. A null line means that just the general message is checked.
    struct Case {
        const char* file;
        const char* content;
        const char* line;
    } cases[] = {
        {"upload-zz.task", "x", nullptr},
        {"upload-.task", "x", nullptr},
        {"upload-ffffffff.task", "x", nullptr},
        {"upload-100000000.task", "x", nullptr},
        {"upload-00000001.task", "bad", "RestoreTask: task factory failed for file q/upload-00000001.task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string dir = "q";
        // From the second case on the folder exists already, which is fine.
        ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
        // A good file lies next to the bad one. It sorts after "upload-.task" and before
        // "upload-zz.task", so the bad file is met first in some cases and last in others, and
        // Init must fail in both.
        testenv::WriteFile(dir + "/upload-00000002.task", "fine");
        testenv::WriteFile(dir + "/" + c.file, c.content);
        PersistentThreadPool pool;
        Restored restored;
        EXPECT_FALSE(pool.Init(1, dir, "upload", Factory, &restored));
        EXPECT_EQ(pool.GetSize(), 0ul) << "no worker started";
        // The message contains the file name, so a line from an earlier case cannot satisfy this
        // check.
        EXPECT_TRUE(Logged(std::string("PersistentThreadPool::Init: failed to restore tasks ") + c.file + ", aborting"));
        if (c.line) {
            EXPECT_TRUE(Logged(c.line));
        }
        EXPECT_TRUE(Exists(dir + "/" + c.file));
        EXPECT_TRUE(Exists(dir + "/upload-00000002.task"));
        // Removes the bad file, so that the next case fails because of its own file.
        unlink((dir + "/" + c.file).c_str());
    }
}

// A FIFO would block the start for good; a link could lead anywhere.
TEST_F(PoolTest, TaskFilesThatAreNoRegularFilesAreRefused) {
    ASSERT_EQ(mkdir("q", 0700), 0);
    testenv::WriteFile("target", "fine");
    const std::string fifo = "q/upload-00000001.task", link = "q/upload-00000002.task";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The target is resolved from the folder of the link, so it leads to the file written above.
    // That content would be acceptable, so the refusal is due to the link itself.
    ASSERT_EQ(symlink("../target", link.c_str()), 0);
    for (const std::string& file : {fifo, link}) {
        SCOPED_TRACE(file);
        PersistentThreadPool pool;
        Restored restored;
        EXPECT_FALSE(pool.Init(1, "q", "upload", Factory, &restored));
        EXPECT_TRUE(restored.payloads.empty());
        // The FIFO sorts first and stops the first round. Once it is gone, the second round gets
        // to the link.
        unlink(file.c_str());
    }
    // The two are refused at different points: the FIFO after a look at its type, the link already
    // when it is opened.
    EXPECT_TRUE(Logged("RestoreTask: task file q/upload-00000001.task is not a regular file"));
    EXPECT_TRUE(Logged("RestoreTask: could not open task file q/upload-00000002.task"));
}

TEST_F(PoolTest, AnOversizedTaskFileIsNotRead) {
    ASSERT_EQ(mkdir("queue", 0700), 0);
    testenv::WriteFile("queue/upload-00000001.task", "");
    // Sets the size one byte above the limit without writing content: 67108864 + 1 is the 67108865
    // in the message.
    ASSERT_EQ(truncate("queue/upload-00000001.task", PersistentThreadPool::kMaxTaskFileSize + 1), 0);
    PersistentThreadPool pool;
    Restored restored;
    EXPECT_FALSE(pool.Init(1, "queue", "upload", Factory, &restored));
    EXPECT_TRUE(Logged("RestoreTask: could not allocate 67108865 bytes"));
    EXPECT_TRUE(restored.payloads.empty());
}

TEST_F(PoolTest, InitChecksItsArgumentsAndFolder) {
    Restored restored;
    // Each row has exactly one invalid argument, so each check is tested alone: count, folder,
    // prefix, factory.
    struct Case {
        unsigned long count;
        const char* dir;
        const char* prefix;
        PersistentThreadPool::TaskFactory factory;
    } cases[] = {{0, "q", "p", Factory}, {1, "", "p", Factory}, {1, "q", "", Factory}, {1, "q", "p", nullptr}};
    for (const Case& c : cases) {
        PersistentThreadPool pool;
        EXPECT_FALSE(pool.Init(c.count, c.dir, c.prefix, c.factory, &restored));
    }
    EXPECT_TRUE(Logged("PersistentThreadPool::Init: invalid arguments"));

    testenv::WriteFile("file", "x");
    PersistentThreadPool blocked;
    // A regular file stands where the parent folder should be, so the queue folder cannot be
    // created.
    EXPECT_FALSE(blocked.Init(1, "file/queue", "p", Factory, &restored));
    EXPECT_TRUE(Logged("PersistentThreadPool::Init: could not create queue directory file/queue/"));
    // The arguments are valid now, yet the pool refuses: an Init that failed at the folder still
    // uses up the object.
    EXPECT_FALSE(blocked.Init(1, "q", "p", Factory, &restored));
    EXPECT_TRUE(Logged("PersistentThreadPool::Init: already initialized"));

    PersistentThreadPool unlisted;
    // The old entry shows that the list is cleared even when listing fails.
    std::list<std::string> names{"stale"};
    EXPECT_FALSE(unlisted.ListQueueDir(names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(Logged("ListQueueDir: FindFirstFile("));

    PersistentThreadPool empty;
    ASSERT_TRUE(empty.Init(1, "empty", "p", Factory, &restored));
    ASSERT_TRUE(empty.ListQueueDir(names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(Drain(empty));
}

TEST_F(PoolTest, TakingBackAQueuedPersistentTaskKeepsItsFile) {
    PersistentThreadPool pool;
    Restored restored;
    ASSERT_TRUE(pool.Init(1, "queue", "upload", Factory, &restored));
    Journal journal;
    Gate gate;
    StepTask blocker("blocker", journal, 1, &gate);
    ASSERT_TRUE(pool.ThreadPool::AddTask(&blocker));
    ASSERT_TRUE(journal.WaitFor("blocker:start"));
    FileTask task("kept", journal);
    ASSERT_TRUE(pool.AddTask(&task));
    // Makes the task idle but leaves its file, so the work is still on disk for a later Init to
    // restore.
    pool.RemoveQueuedTasks();
    EXPECT_EQ(task.GetTaskState(), ThreadPoolTask::IDLE);
    EXPECT_EQ(testenv::ReadFile("queue/upload-00000001.task"), "kept");
    // The worker still sits in the blocker, so the gate has to open before the drain.
    gate.Open();
    ASSERT_TRUE(Drain(pool));
}

TEST(TaskNumber, IsTheHexNumberBeforeTheEnding) {
    // The digits after the last dash are read as hex up to the first other character: "12zz" gives
    // 0x12. A result of 0 means no number. The value decides, not the count of digits, so nine
    // digits with a leading zero give 1, while 100000000 and ffffffff give 0. The ending must
    // match in case and stand last.
    struct Case {
        const char* name;
        uint32_t number;
    } cases[] = {
        {"upload-00000001.task", 1},  {"upload-0000000a.task", 10}, {"upload-0000000A.task", 10},
        {"up-load-1f.task", 0x1f},    {"upload-12zz.task", 0x12},   {"upload-zz.task", 0},
        {"upload-.task", 0},          {"upload.task", 0},           {".task", 0},
        {"upload-1.TASK", 0},         {"upload-1.task.bak", 0},     {"upload-fffffffe.task", 0xfffffffe},
        {"upload-ffffffff.task", 0},  {"upload-100000000.task", 0}, {"upload-000000001.task", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PersistentThreadPool::GetTaskNumber(c.name), c.number) << c.name;
}

TEST_F(PoolTest, TasksSurviveARestartOfTheProcess) {
    // The first run queues three tasks behind one that never ends, and the
    // process dies.
    peers::Child first([](peers::Child& self) {
        // Static, so that these objects outlast the function: the worker never leaves the blocker
        // and still refers to them.
        static PersistentThreadPool pool;
        static Restored restored;
        static Journal journal;
        static Gate never;
        static StepTask blocker("blocker", journal, 1, &never);
        static FileTask a("alpha", journal), b("beta", journal), c("gamma", journal);
        // Different return values tell which step of the child went wrong.
        if (!pool.Init(1, "queue", "upload", Factory, &restored)) return 1;
        if (!pool.ThreadPool::AddTask(&blocker) || !journal.WaitFor("blocker:start")) return 2;
        for (FileTask* t : {&a, &b, &c}) {
            if (!pool.AddTask(t)) return 3;
        }
        self.Send('Q');
        // Keeps the child alive with its tasks queued until the parent kills it.
        self.Receive();
        return 0;
    });
    // The child sends this after the third AddTask, so the files are complete before the kill.
    ASSERT_EQ(first.Receive(), 'Q');
    first.Kill();
    for (const char* file : {"queue/upload-00000001.task", "queue/upload-00000002.task", "queue/upload-00000003.task"}) {
        EXPECT_TRUE(Exists(file)) << file;
    }

    // The next run picks them up and finishes them.
    PersistentThreadPool pool;
    Restored restored;
    ASSERT_TRUE(pool.Init(2, "queue", "upload", Factory, &restored));
    ASSERT_TRUE(Drain(pool));
    // Init restores the files one after another, so this order is fixed. Two workers then run the
    // tasks in any order, so the journal is sorted before comparing.
    EXPECT_EQ(restored.payloads, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    std::vector<std::string> ran = restored.journal.Events();
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    std::list<std::string> left;
    ASSERT_TRUE(pool.ListQueueDir(left));
    EXPECT_TRUE(left.empty());
}
