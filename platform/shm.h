#pragma once
// Named shared memory of the user's processes: a mapping object that the
// first process creates with a size (zero-filled) and others open by name,
// and views of parts of it. Like the named mutexes (platform/namedobjects.h)
// the object is the user's own, exists while some process has it or a view
// of it open, and vanishes with its last user.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/export.h"

namespace platform {

// Views start at multiples of this (the allocation granularity of the
// system the stored layouts come from).
constexpr uint32_t kAllocationGranularity = 65536;

namespace detail {
class NamedFile;
}

class SharedView;

class PLATFORM_API SharedMemory {
public:
    // Creates the object of size bytes, or attaches to it when some process
    // has it open (then alreadyExisted is true and Size() is its own size).
    // Null with the last error set on failure.
    static std::unique_ptr<SharedMemory> Create(const char* name, uint64_t size, bool* alreadyExisted = nullptr);
    // The object when some process has it open; else null with ENOENT.
    static std::unique_ptr<SharedMemory> Open(const char* name);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    uint64_t Size() const;
    // Maps length bytes at offset (a multiple of kAllocationGranularity),
    // readable and writable. Null with the last error set when the range
    // lies outside the object. The view keeps the object open.
    std::unique_ptr<SharedView> Map(uint64_t offset, size_t length);

private:
    explicit SharedMemory(std::shared_ptr<detail::NamedFile> file) : file_(std::move(file)) {}
    std::shared_ptr<detail::NamedFile> file_;
};

class PLATFORM_API SharedView {
public:
    ~SharedView();
    SharedView(const SharedView&) = delete;
    SharedView& operator=(const SharedView&) = delete;

    unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    friend class SharedMemory;
    SharedView(std::shared_ptr<detail::NamedFile> file, unsigned char* data, size_t size)
        : file_(std::move(file)), data_(data), size_(size) {}
    std::shared_ptr<detail::NamedFile> file_;
    unsigned char* data_;
    size_t size_;
};

} // namespace platform
