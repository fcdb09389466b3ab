/*
 * Hands out named memory as mmap views of a file held by a detail::NamedFile. Create and Open both
 * get that file through AcquireFile and wrap it; Map then checks the range and maps the file's
 * descriptor. The object and its views share ownership of the NamedFile, so a view outlives the
 * SharedMemory it came from.
 */
#include "platform/shm.h"

#include <cerrno>
#include <sys/mman.h>

#include "platform/error.h"
#include "platform/namedfile.h"

namespace platform {
namespace {

constexpr char kKind = 's';

std::unique_ptr<detail::NamedFile> AcquireFile(const char* name, bool create, uint64_t size, bool& fresh) {
    if (!name || !*name) {
        SetLastError(EINVAL);
        return nullptr;
    }
    // The check turns down an existing size of 0 with EINVAL, as Map could give no view of an
    // empty object.
    return detail::NamedFile::Acquire(kKind, name, create, size, fresh, [](int, uint64_t existing, bool) {
        if (existing > 0) return true;
        SetLastError(EINVAL);
        return false;
    });
}

} // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(const char* name, uint64_t size, bool* alreadyExisted) {
    if (alreadyExisted) *alreadyExisted = false;
    bool fresh = false;
    std::unique_ptr<detail::NamedFile> file = AcquireFile(name, true, size, fresh);
    if (!file) return nullptr;
    if (alreadyExisted) *alreadyExisted = !fresh;
    return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(file)));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const char* name) {
    bool fresh = false;
    std::unique_ptr<detail::NamedFile> file = AcquireFile(name, false, 0, fresh);
    if (!file) return nullptr;
    return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(file)));
}

SharedMemory::~SharedMemory() = default;

uint64_t SharedMemory::Size() const { return file_->Size(); }

std::unique_ptr<SharedView> SharedMemory::Map(uint64_t offset, size_t length) {
    uint64_t size = file_->Size();
    // offset > size is tested before size - offset, which would wrap around as unsigned. For a
    // size of 100000, offset 65536 allows up to 34464 bytes.
    if (length == 0 || offset % kAllocationGranularity != 0 || offset > size || length > size - offset) {
        SetLastError(EINVAL);
        return nullptr;
    }
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file_->Fd(), static_cast<off_t>(offset));
    if (data == MAP_FAILED) {
        SaveErrno();
        return nullptr;
    }
    return std::unique_ptr<SharedView>(new SharedView(file_, static_cast<unsigned char*>(data), length));
}

// The unmapping runs before file_ is released, as members are destroyed after the body.
SharedView::~SharedView() { munmap(data_, size_); }

} // namespace platform
