/*
 * Supplies configuration lines from a file, skipping blank ones, and raises the store's one error.
 */
#include "wirekit/config/store.h"

#include <cstring>

namespace zr2 {
namespace config {

void ThrowStoreError() { throw std::string(); }

CStoreFile::CStoreFile(const std::string& path) {
    if (!file_.Open(path.c_str(), CFile::kRead)) ThrowStoreError();
}

CStoreFile::~CStoreFile() { file_.Close(); }

void CStoreFile::ReadLine(std::string& out) {
    char buffer[kLineBuffer];
    for (;;) {
        long n = file_.ReadString(buffer, kLineBuffer);
        if (n <= 0) {
            if (file_.IsEndOfFile()) {
                out.clear();
                return;
            }
            ThrowStoreError();
        }
        // A full buffer without a line feed means the line was cut. 2046 characters and a line
        // feed make n 2047 and pass; 2047 characters without one are refused.
        if (n >= kLineBuffer - 1 && buffer[n - 1] != '\n') ThrowStoreError();
        if (buffer[n - 1] == '\n') --n;
        long start = 0;
        while (start < n && (buffer[start] == ' ' || buffer[start] == '\t')) ++start;
        out.clear();
        for (long i = start; i < n; ++i)
            if (buffer[i] != '\r') out += buffer[i];
        if (!out.empty()) return;
    }
}

} // namespace config
} // namespace zr2
