/*
 * Runs queued tasks on worker threads and, in the persistent variant, backs a task with a file on
 * disk until its work is done. ThreadPool and its ThreadPoolThread workers share one CoQueue,
 * which Init must create before tasks can be added. A task goes from IDLE to QUEUED in AddTask, to
 * RUNNING when a worker takes it, and back to IDLE once its callback returns false.
 * PersistentThreadPool serializes the task under a fresh number before queueing it, and
 * PersistentThreadPoolTask removes the file after the last step. At start, files left behind
 * become tasks again before a worker exists.
 */
#include "basekit/foundation/threads/threadpool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/files/xdirs.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"

namespace {

ZR_MODULE_LOG(Logger, "syncronization.threadpool")
ZR_MODULE_LOG(QueueLog, "container.coqueue")

constexpr char kTaskEnding[] = ".task";
// Five characters: sizeof also counts the terminating null, which file names do not contain.
constexpr size_t kTaskEndingLength = sizeof kTaskEnding - 1;

bool RemoveFile(const std::string& path) { return platform::RemoveFile(path); }

} // namespace

// ---- ThreadPoolTask ----

ThreadPoolTask::ThreadPoolTask() : m_cs("ThreadPoolTask::m_cs") {}

ThreadPoolTask::~ThreadPoolTask() {
    TaskState state = GetTaskState();
    if (state != IDLE) Logger().Error("ThreadPoolTask: Warning: destroying non-idle task (state %d)", state);
}

ThreadPoolTask::TaskState ThreadPoolTask::GetTaskState() const {
    // A failed Enter is logged but the state is still read, so callers get a value in either case;
    // Leave must run only when Enter succeeded.
    bool entered = m_cs.Enter();
    if (!entered) Logger().Error("ThreadPoolTask::GetState: failed to enter critical section");
    TaskState state = m_state;
    if (entered) m_cs.Leave();
    return state;
}

void ThreadPoolTask::SetTaskState(TaskState state) {
    // Without the lock the state is left as it was; the caller is not told, only the log is.
    if (!m_cs.Enter()) {
        Logger().Error("ThreadPoolTask::SetState: failed to enter critical section");
        return;
    }
    m_state = state;
    m_cs.Leave();
}

bool ThreadPoolTask::MarkQueued() {
    if (!m_cs.Enter()) {
        Logger().Error("ThreadPoolTask::SetState: failed to enter critical section");
        return false;
    }
    // Test and change happen under one lock. If two threads add the same idle task, the first sees
    // IDLE and gets true, the second sees QUEUED and gets false.
    bool idle = m_state == IDLE;
    if (idle) m_state = QUEUED;
    m_cs.Leave();
    return idle;
}

// ---- CoQueue ----

void CoQueue::Put(ThreadPoolTask* value) {
    if (!Lock(INFINITE)) {
        QueueLog().Error("CoQueue::Put: failed to lock queue, dropping value");
        return;
    }
    // The count kept by the queue control and the deque must agree while the lock is held. A
    // mismatch means the bookkeeping is broken, so the process stops rather than hand out wrong
    // pointers.
    if (m_elements != m_queue.size()) {
        QueueLog().Fatal("CoQueue::Put: FATAL: ctl size %lu != queue size %lu (aborting)",
                         static_cast<unsigned long>(m_elements), static_cast<unsigned long>(m_queue.size()));
        std::abort();
    }
    m_queue.push_back(value);
    // Counts the new element and gives up the lock together, so the element must already be in the
    // deque at this point.
    ReleaseAndIncrease();
}

bool CoQueue::Get(ThreadPoolTask*& value, unsigned long timeout) {
    if (!LockAndDecrease(timeout)) return false;
    // LockAndDecrease has already counted the element out while the deque still holds it, hence
    // the extra one: with three tasks waiting, the control says 2 and the deque 3.
    if (m_elements + 1ul != m_queue.size()) {
        QueueLog().Fatal("CoQueue::Get: FATAL: ctl size %lu != queue size %lu (aborting)",
                         static_cast<unsigned long>(m_elements), static_cast<unsigned long>(m_queue.size()));
        std::abort();
    }
    value = m_queue.front();
    m_queue.pop_front();
    // A plain release, because the count was already lowered when the lock was taken.
    CoQueueControlWin::Release();
    return true;
}

unsigned long CoQueue::Size() {
    if (!Lock(INFINITE)) {
        QueueLog().Error("CoQueue::Size: failed to lock queue");
        return 0;
    }
    unsigned long size = m_elements;
    CoQueueControlWin::Release();
    return size;
}

// ---- ThreadPool ----

bool ThreadPool::Init(unsigned long count) {
    // The queue pointer doubles as the initialised flag, which the other methods test for null.
    if (m_queue) return Logger().Error("ThreadPool::Init: already initialised");
    if (count == 0) return Logger().Error("ThreadPool::Init: requested pool size is 0");
    m_queue = new (std::nothrow) CoQueue;
    if (!m_queue) return Logger().Error("ThreadPool::Init: out of memory");
    // A queue that fails to initialise is dropped and the pointer reset, so the pool counts as
    // uninitialised and Init may be tried again.
    if (!m_queue->Init()) {
        delete m_queue;
        m_queue = nullptr;
        return Logger().Error("ThreadPool::Init: initialisation of task queue failed");
    }
    return SetSize(count);
}

bool ThreadPool::SetSize(unsigned long count) {
    if (!m_queue) return Logger().Error("ThreadPool::SetSize: not initialised");
    // Only grows the pool: with 4 workers running, SetSize(2) skips the loop and returns true. If
    // a start fails midway, the workers already started stay and remain counted, so a later call
    // adds just the missing ones.
    while (m_threads < count) {
        // Workers run until the process ends and are never deleted.
        auto* worker = new (std::nothrow) ThreadPoolThread(m_queue);
        if (!worker) return Logger().Error("ThreadPool::SetSize: failed to allocate thread");
        // A worker may be deleted only while its thread has not started; afterwards the thread
        // itself uses the object.
        if (!worker->Start(0)) {
            delete worker;
            return Logger().Error("ThreadPool::SetSize: failed to start thread");
        }
        ++m_threads;
    }
    return true;
}

bool ThreadPool::AddTask(ThreadPoolTask* task) {
    if (!m_queue) return Logger().Error("ThreadPool::AddTask: not initialised");
    if (!task) return Logger().Error("ThreadPool::AddTask: attempt to add NULL");
    // The task is marked before it is put in the queue. A worker may take it the moment Put
    // releases the lock, and marking it later could overwrite RUNNING with QUEUED.
    if (!task->MarkQueued()) return Logger().Error("ThreadPool::AddTask: attempt to add non-idle task");
    m_queue->Put(task);
    return true;
}

unsigned long ThreadPool::GetQueueLength() {
    if (!m_queue) {
        Logger().Error("ThreadPool::GetQueueLength: not initialised");
        return 0;
    }
    // Counts waiting tasks only; one that a worker has already taken is no longer in the queue.
    return m_queue->Size();
}

void ThreadPool::RemoveQueuedTasks() {
    if (!m_queue) {
        Logger().Error("ThreadPool::RemoveQueuedTasks: not initialised");
        return;
    }
    ThreadPoolTask* task = nullptr;
    // A timeout of 0 drains what is there without waiting for more. Workers may take tasks at the
    // same time, and those run as usual. Files of persistent tasks are not touched, so a later
    // start with the same folder and prefix would restore the removed tasks.
    while (m_queue->Get(task, 0)) {
        if (task) task->SetTaskState(ThreadPoolTask::IDLE);
    }
}

int ThreadPoolThread::ThreadCallback(void* /*thread*/) {
    for (;;) {
        ThreadPoolTask* task = nullptr;
        // When no task can be had, the worker pauses for half a second instead of spinning and
        // flooding the log, then tries again.
        if (!m_queue->Get(task, INFINITE) || !task) {
            Logger().Error("ThreadPoolTask::ThreadCallback: failed to get a task");
            platform::Sleep(500);
            continue;
        }
        task->SetTaskState(ThreadPoolTask::RUNNING);
        // The work is done in the condition: a task that keeps returning true holds this worker,
        // and others in the queue must wait for another one.
        while (task->TaskCallback()) {
        }
        // The worker does nothing more with the task after this. IDLE must not be set earlier,
        // since AddTask would then accept a task whose callback is still running.
        task->SetTaskState(ThreadPoolTask::IDLE);
    }
}

// ---- PersistentThreadPoolTask ----

bool PersistentThreadPoolTask::TaskCallback() {
    // The file stays in place while there are steps left, so a task interrupted by the end of the
    // process is found again at the next start and begins from its serialized bytes.
    if (PersistentTaskCallback()) return true;
    std::string path = GetQueueFileName();
    // A failed removal is only logged: the work is done, but a file that remains is picked up as a
    // waiting task at the next Init.
    if (!path.empty() && !RemoveFile(path)) {
        Logger().Error("PersistentThreadPoolTask::TaskCallback: failed to remove queue file %s", path.c_str());
    }
    // Cleared before the worker sets the task to IDLE, so it cannot wipe the name that a later
    // AddTask gives the same task.
    SetQueueFileName(std::string());
    return false;
}

std::string PersistentThreadPoolTask::GetQueueFileName() const {
    // The name is copied under the lock, because a worker can clear it while another thread asks
    // for it.
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_queueFile;
}

void PersistentThreadPoolTask::SetQueueFileName(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_queueFile = path;
}

// ---- QueueFileImpl ----

QueueFileImpl::~QueueFileImpl() { Close(); }

bool QueueFileImpl::Open(const std::string& path) {
    // An object can be reused for another path; the file it held before is closed first.
    Close();
    m_file = platform::File::Open(path, platform::File::kWrite, platform::File::kCreate | platform::File::kTruncate, 0600);
    if (!m_file.IsOpen()) {
        return Logger().Error("QueueFileImpl::Open: could not open queue file for writing: %s", path.c_str());
    }
    return true;
}

bool QueueFileImpl::Write(const void* data, unsigned long size) {
    // Writing zero bytes succeeds without looking at the file or the pointer, so a task with no
    // data can pass null. For a larger size both an open file and a data pointer are required.
    const bool written = size == 0 || (m_file.IsOpen() && data && m_file.WriteAll(data, size));
    if (!written) return Logger().Error("QueueFileImpl::Write: failed to write %lu bytes", size);
    return true;
}

bool QueueFileImpl::Close() {
    return m_file.Close();
}

// ---- PersistentThreadPool ----

bool PersistentThreadPool::Init(unsigned long count, const std::string& queueDir, const std::string& prefix,
                                TaskFactory factory, void* context) {
    {
        CSLock lock(m_lock);
        // m_nextTask is 0 until Init has been accepted. Testing and setting it under one lock lets
        // just one of two simultaneous calls go on.
        if (m_nextTask != 0) return Logger().Error("PersistentThreadPool::Init: already initialized");
        if (count == 0 || queueDir.empty() || prefix.empty() || !factory) {
            return Logger().Error("PersistentThreadPool::Init: invalid arguments");
        }
        // Numbering starts at 1 because 0 means "not initialised" here and "no number" in
        // GetTaskNumber.
        m_nextTask = 1;
    }
    m_queueDir = platform::NormalizePath(queueDir);
    // Paths are built by plain concatenation, so the folder must end in a slash.
    if (m_queueDir.back() != '/') m_queueDir += '/';
    m_prefix = prefix;

    // The queue folder holds the user's own data.
    std::string probe = m_queueDir + "test_writability";
    // Takes the path of a file and creates the folders leading to it, which is why the probe name
    // is passed and not the folder.
    if (!xCreateDirsForFile(probe, 0700)) {
        return Logger().Error("PersistentThreadPool::Init: could not create queue directory %s", m_queueDir.c_str());
    }
    // Writing a probe file shows at start, rather than at the first AddTask, that the folder can
    // be used. Its name lacks the task ending, so ListQueueDir would skip it even if it were left
    // behind.
    if (!platform::File::Open(probe, platform::File::kWrite, platform::File::kCreate | platform::File::kTruncate, 0600)
             .IsOpen()) {
        return Logger().Error("PersistentThreadPool::Init: could not write file to queue directory %s",
                              m_queueDir.c_str());
    }
    RemoveFile(probe);

    std::list<std::string> names;
    if (!ListQueueDir(names)) {
        return Logger().Error("PersistentThreadPool::Init: could not list queue directory %s", m_queueDir.c_str());
    }
    Logger().Debug("PersistentThreadPool::Init: restoring %d tasks from queue directory",
                   static_cast<int>(names.size()));
    // Restored tasks are collected first and queued later, so a file that cannot be restored ends
    // Init before any worker has started or any task has run.
    std::vector<PersistentThreadPoolTask*> restored;
    for (const std::string& name : names) {
        PersistentThreadPoolTask* task = RestoreTask(name, factory, context);
        if (!task) {
            return Logger().Error("PersistentThreadPool::Init: failed to restore tasks %s, aborting", name.c_str());
        }
        restored.push_back(task);
    }
    // This creates the queue, which has to exist before the restored tasks can be added.
    if (!ThreadPool::Init(count)) return false;
    for (PersistentThreadPoolTask* task : restored) {
        // The base class version is called on purpose: these tasks already have their files, and
        // PersistentThreadPool::AddTask would give each a new number and write a second file.
        if (!ThreadPool::AddTask(task)) {
            return Logger().Error("PersistentThreadPool::Init: failed to add restored task to queue");
        }
    }
    return true;
}

bool PersistentThreadPool::ListQueueDir(std::list<std::string>& names) {
    names.clear();
    // Used only in the error message; the matching below compares the start and end of each name.
    std::string pattern = m_queueDir + m_prefix + "-*" + kTaskEnding;
    std::string folder = m_queueDir.empty() ? std::string() : platform::ResolvePath(m_queueDir);
    std::vector<std::string> entries;
    if (folder.empty() || !platform::ListDirectory(folder, entries)) {
        int error = folder.empty() ? ENOENT : platform::GetLastError();
        return Logger().Error("ListQueueDir: FindFirstFile(%s) failed: %d", pattern.c_str(), error);
    }
    std::string head = m_prefix + "-";
    std::vector<std::string> found;
    for (std::string& name : entries) {
        // The length test keeps the two parts from overlapping. With prefix "q", a name needs at
        // least 2 + 5 = 7 characters; "q-.task" just passes and is later refused by GetTaskNumber,
        // as it has no digits.
        if (name.size() >= head.size() + kTaskEndingLength && name.compare(0, head.size(), head) == 0 &&
            name.compare(name.size() - kTaskEndingLength, kTaskEndingLength, kTaskEnding) == 0) {
            found.push_back(std::move(name));
        }
    }
    // Numbers are written as eight lowercase hex digits, so sorting by text is sorting by number:
    // 00000009 comes before 0000000a. Restored tasks therefore queue up in the order their numbers
    // were given.
    std::sort(found.begin(), found.end());
    names.assign(found.begin(), found.end());
    return true;
}

uint32_t PersistentThreadPool::GetTaskNumber(const std::string& name) {
    if (name.size() < kTaskEndingLength ||
        name.compare(name.size() - kTaskEndingLength, kTaskEndingLength, kTaskEnding) != 0) {
        return 0;
    }
    // The last dash counts, since the prefix may contain dashes itself: "a-b-0000001f.task" gives
    // 0x1f, that is 31.
    size_t dash = name.rfind('-');
    if (dash == std::string::npos) return 0;
    uint64_t number = 0;
    for (size_t i = dash + 1; i < name.size() - kTaskEndingLength; ++i) {
        char c = name[i];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) break;
        number = number * 16 + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit value never gets near overflow however long the
        // name is.
        if (number > 0xFFFFFFFFull) return 0;
    }
    // The last number would leave the counter of new tasks at 0 (unset).
    if (number == 0xFFFFFFFFull) return 0;
    return static_cast<uint32_t>(number);
}

PersistentThreadPoolTask* PersistentThreadPool::RestoreTask(const std::string& name, TaskFactory factory,
                                                            void* context) {
    uint32_t number = GetTaskNumber(name);
    if (number == 0) return nullptr;
    {
        CSLock lock(m_lock);
        // Moves the counter past each number found, so new tasks cannot truncate a waiting file:
        // after restoring 0x1f the next number is at least 0x20.
        if (number >= m_nextTask) m_nextTask = number + 1;
    }
    std::string path = m_queueDir + name;
    // Neither a FIFO nor a device may block the start, nor a link lead
    // elsewhere: regular files only.
    platform::File file =
        platform::File::Open(path, platform::File::kRead, platform::File::kNoFollow | platform::File::kNonBlocking);
    if (!file.IsOpen()) {
        Logger().Error("RestoreTask: could not open task file %s", path.c_str());
        return nullptr;
    }
    platform::FileStatus st;
    // The status comes from the open file and not from the path, so it describes the very file
    // that is read below.
    if (!file.Stat(st)) {
        Logger().Error("RestoreTask: could not get size of task file %s", path.c_str());
        return nullptr;
    }
    if (!st.regular) {
        Logger().Error("RestoreTask: task file %s is not a regular file", path.c_str());
        return nullptr;
    }
    unsigned long size = static_cast<unsigned long>(st.size);
    std::unique_ptr<char[]> bytes;
    // A file above the limit leaves the pointer null and ends in the same error as a failed
    // allocation. An empty file still gets one byte, so the factory receives a valid pointer with
    // size 0.
    if (size <= kMaxTaskFileSize) bytes.reset(new (std::nothrow) char[size ? size : 1]);
    if (!bytes) {
        Logger().Error("RestoreTask: could not allocate %lu bytes", size);
        return nullptr;
    }
    size_t done = 0;
    // The byte count is compared as well, so a file that became shorter after Stat is refused
    // instead of being passed on partly filled.
    if (!file.ReadAll(bytes.get(), size, done) || done != size) {
        Logger().Error("RestoreTask: could not read %lu bytes from task file %s", size, path.c_str());
        return nullptr;
    }
    // The buffer is freed when this method returns, so the factory must copy whatever the task
    // needs to keep.
    PersistentThreadPoolTask* task = factory(bytes.get(), size, context);
    if (!task) {
        Logger().Error("RestoreTask: task factory failed for file %s", path.c_str());
        return nullptr;
    }
    // Ties the task to the file it came from, which TaskCallback then removes when the work is
    // finished.
    task->SetQueueFileName(path);
    return task;
}

bool PersistentThreadPool::AddTask(PersistentThreadPoolTask* task) {
    bool initialized = false;
    {
        CSLock lock(m_lock);
        initialized = m_nextTask != 0;
    }
    if (!initialized) return Logger().Error("PersistentThreadPool::AddTask: not initialized yet");
    // A null or busy task is refused before a number is taken or anything
    // written: a queued task must keep its own file.
    if (!task || task->GetTaskState() != ThreadPoolTask::IDLE) return ThreadPool::AddTask(task);

    if (!m_lock.Enter()) return Logger().Error("PersistentThreadPool::AddTask: failed to enter lock");
    // The number is used up even if a later step fails, so gaps in the sequence are normal.
    uint32_t number = m_nextTask++;
    if (!m_lock.Leave()) Logger().Error("PersistentThreadPool::AddTask: failed to leave lock");

    char file[32];
    // Gives 14 characters plus the null, well within the buffer; number 31 becomes
    // "-0000001f.task". The zero padding is what ListQueueDir's sorting relies on.
    std::snprintf(file, sizeof file, "-%08x.task", number);
    std::string path = m_queueDir + m_prefix + file;
    QueueFileImpl queueFile;
    if (!queueFile.Open(path)) return Logger().Error("PersistentThreadPool::AddTask: serialize failed at open");
    // Must happen before the task is queued: a worker could otherwise finish it with no name set
    // and leave the file behind.
    task->SetQueueFileName(path);
    if (!task->Serialize(queueFile)) {
        Logger().Error("PersistentThreadPool::AddTask: task serialize failed to file %s", path.c_str());
        // Closed before removal, and the name is cleared, so the refused task is left without a
        // file and can be added again.
        queueFile.Close();
        RemoveFile(path);
        task->SetQueueFileName(std::string());
        return false;
    }
    // The file has to be complete and closed before queueing, since a worker may run the task and
    // remove the file at once.
    queueFile.Close();
    if (!ThreadPool::AddTask(task)) {
        Logger().Error("PersistentThreadPool::AddTask: failed to add task to queue");
        // Without this the next start would restore a task whose caller was told that adding it
        // failed.
        RemoveFile(path);
        task->SetQueueFileName(std::string());
        return false;
    }
    return true;
}
