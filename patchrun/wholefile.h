#pragma once
// Whole-file reading with the client's scrambled-file form: a scrambled
// file ends with a 13-byte marker, and every byte before it is combined by
// exclusive-or with one fixed byte. The updater links none of the client's
// libraries, so it carries its own copy of the marker and the byte; both
// must stay those of the client's writer.
#include <string>

namespace patchrun {

// Reads the whole file (at most 64 MiB). With unscramble, a file that ends
// with the marker comes back unscrambled and without the marker. False
// when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& data, bool unscramble);

// Whether data ends with the marker; if so, unscrambles it in place and
// drops the marker.
bool Unscramble(std::string& data);

} // namespace patchrun
