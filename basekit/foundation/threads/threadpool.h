#pragma once
// A fixed set of worker threads takes tasks from one blocking queue and
// runs them. A task's TaskCallback is called on a worker until it returns
// false. The persistent pool writes each task to its own file in a queue
// folder before queueing it, removes the file when the task has finished,
// and at start rebuilds the tasks whose files are still there through a
// factory of the program, so work survives a restart.
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>

#include "basekit/foundation/threads/critsec.h"
#include "basekit/foundation/threads/sync.h"
#include "basekit/foundation/threads/thread.h"
#include "platform/file.h"
#include "basekit/export.h"

class BASEKIT_API ThreadPoolTask {
public:
    enum TaskState : int32_t { IDLE = 0, QUEUED = 1, RUNNING = 2 };

    ThreadPoolTask();
    // Destroying a task that is queued or running is logged.
    virtual ~ThreadPoolTask();
    ThreadPoolTask(const ThreadPoolTask&) = delete;
    ThreadPoolTask& operator=(const ThreadPoolTask&) = delete;

    // One step of the task's work; true asks to be called again.
    virtual bool TaskCallback() = 0;

    TaskState GetTaskState() const;

private:
    friend class ThreadPool;
    friend class ThreadPoolThread;
    void SetTaskState(TaskState state);
    // Idle -> queued in one step, so a task is never queued twice.
    bool MarkQueued();

    TaskState m_state = IDLE;
    mutable CCriticalSection m_cs;
};

// A blocking queue of tasks: Get waits until a task is there.
class BASEKIT_API CoQueue : public CoQueueControlWin {
public:
    CoQueue() = default;
    void Put(ThreadPoolTask* value);
    bool Get(ThreadPoolTask*& value, unsigned long timeout);
    unsigned long Size();

private:
    std::deque<ThreadPoolTask*> m_queue;
};

class BASEKIT_API ThreadPool {
public:
    ThreadPool() = default;
    // Releases nothing: the workers run until the process ends.
    virtual ~ThreadPool() = default;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    bool Init(unsigned long count);
    // Starts workers until there are count; never stops any.
    bool SetSize(unsigned long count);
    unsigned long GetSize() const { return m_threads; }
    bool AddTask(ThreadPoolTask* task);
    unsigned long GetQueueLength();
    // Takes every waiting task out of the queue and makes it idle; the
    // tasks are not deleted.
    void RemoveQueuedTasks();

private:
    CoQueue* m_queue = nullptr;
    uint32_t m_threads = 0;
};

// A worker: takes tasks from the queue for good.
class BASEKIT_API ThreadPoolThread : public CThread {
public:
    explicit ThreadPoolThread(CoQueue* queue) : m_queue(queue) {}
    int ThreadCallback(void* thread) override;

private:
    CoQueue* m_queue;
};

class BASEKIT_API PersistentThreadPoolTask : public ThreadPoolTask {
public:
    // Where a task writes its bytes.
    class QueueFile {
    public:
        virtual ~QueueFile() = default;
        virtual bool Write(const void* data, unsigned long size) = 0;
    };

    // Runs PersistentTaskCallback; when the task has finished its file is
    // removed.
    bool TaskCallback() override;
    // Writes the task's own bytes; what the factory gets back at restore.
    virtual bool Serialize(QueueFile& file) = 0;
    // One step of the work; true asks to be called again.
    virtual bool PersistentTaskCallback() = 0;

    // The task's file; empty when it has none.
    std::string GetQueueFileName() const;

private:
    friend class PersistentThreadPool;
    void SetQueueFileName(const std::string& path);

    mutable std::mutex m_fileLock;
    std::string m_queueFile;
};

// The file a task is written to: created (mode 0600) or truncated.
class BASEKIT_API QueueFileImpl : public PersistentThreadPoolTask::QueueFile {
public:
    QueueFileImpl() = default;
    ~QueueFileImpl() override;
    QueueFileImpl(const QueueFileImpl&) = delete;
    QueueFileImpl& operator=(const QueueFileImpl&) = delete;

    bool Open(const std::string& path);
    bool Write(const void* data, unsigned long size) override;
    bool Close();

private:
    platform::File m_file;
};

class BASEKIT_API PersistentThreadPool : public ThreadPool {
public:
    // Builds a task from the bytes of its file; null when they make no task.
    // The pool never deletes tasks: their owner does.
    using TaskFactory = PersistentThreadPoolTask* (*)(const void* data, unsigned long size, void* context);

    // Checks the folder, restores the waiting tasks, starts the workers and
    // queues the restored tasks.
    bool Init(unsigned long count, const std::string& queueDir, const std::string& prefix, TaskFactory factory,
              void* context);
    // Writes the task's file, then queues the task.
    bool AddTask(PersistentThreadPoolTask* task);
    // Names of this prefix's task files in the folder, sorted.
    bool ListQueueDir(std::list<std::string>& names);

    // The task number of a file name "<prefix>-<hex>.task"; 0 when the name
    // has none, or one that leaves no room for the next number.
    static uint32_t GetTaskNumber(const std::string& name);

    // Task files larger than this are not read.
    static constexpr unsigned long kMaxTaskFileSize = 64ul << 20;

private:
    PersistentThreadPoolTask* RestoreTask(const std::string& name, TaskFactory factory, void* context);

    std::string m_queueDir;
    std::string m_prefix;
    uint32_t m_nextTask = 0;
    CCriticalSection m_lock{"PersistentThreadPool::m_lock"};
};
