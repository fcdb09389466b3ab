#pragma once
// Internal to the container: the text area of one item under construction,
// shared by the item builder and the text reader, and the walk over the
// elements of an array value.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/export.h"

namespace ndrxdetail {

constexpr char kArrayStart = '\xFD';
constexpr char kArrayEnd = '\xFE';
constexpr char kAreaEnd = '\xFF';

BASEKIT_API const zr::log::Log& Logger();

// The keyword and the values as they will lie in the text area. Each
// string is ended by a zero byte; Finish adds the area's end.
struct BASEKIT_API ItemArea {
    std::string bytes;
    std::vector<size_t> starts;  // keyword first, then each value

    void Clear() {
        bytes.clear();
        starts.clear();
    }
    void Begin() { starts.push_back(bytes.size()); }
    void AddString(const char* s, size_t n) {
        Begin();
        bytes.append(s, n);
        bytes += '\0';
    }
    // Closes the area. When the last value is an array that has elements,
    // its 0xFE gives way to the area's end.
    void Finish(bool lastIsArray, long lastArrayCount) {
        if (lastIsArray) {
            if (lastArrayCount > 0) bytes.pop_back();
            else bytes += '\0';
        }
        bytes += kAreaEnd;
    }
    long NumValues() const { return static_cast<long>(starts.size()) - 1; }
    // One block: the record, the value pointers and the text area; null
    // when memory runs out.
    TNDRXKeyword* MakeRecord() const;
};

BASEKIT_API void FreeRecord(TNDRXKeyword* record);

// A record holding only a keyword, in one block; null when memory runs out.
BASEKIT_API TNDRXKeyword* MakeKeywordRecord(const char* keyword);

// The area for one item being built or read: the calling thread's, reused
// so that an item costs one allocation (its record) once the area has
// grown, or one of its own when the thread's is gone (containers written
// by destructors at exit). One item at a time per thread: the area is free
// again once its record is made.
class BASEKIT_API ScratchArea {
public:
    ScratchArea();
    ScratchArea(const ScratchArea&) = delete;
    ScratchArea& operator=(const ScratchArea&) = delete;
    ItemArea& operator*() { return *area_; }

private:
    ItemArea own_;  // empty unless used: no allocation
    ItemArea* area_;
};

// The end of an item's text area.
BASEKIT_API inline const char* AreaEnd(const TNDRXKeyword* record) { return record->keyword + record->dataSize; }

// Walks the elements of the array value at p (its 0xFD) up to its 0xFE or
// the end of the item's area.
class BASEKIT_API ArrayElements {
public:
    ArrayElements(const char* p, const char* end) : p_(p + 1), end_(end) {}
    const char* Next() {
        if (p_ >= end_ - 1 || *p_ == kArrayEnd) return nullptr;
        const char* element = p_;
        p_ += strnlen(p_, static_cast<size_t>(end_ - p_)) + 1;
        return element;
    }

private:
    const char* p_;
    const char* end_;
};

} // namespace ndrxdetail
