#pragma once
// The record of the packed files that this process fetched into its
// download folder, every byte of them over verified https. The download
// engine and online validation reuse or resume only the files on it: a
// file that another run, an older release or a plain http site left there
// may have the server map's size and CRC-32 and still be forged.
//
// A file is named by the folder its path is taken below (the working
// folder when the fetch began) and that path; '\' and '/' separate alike.
// Any thread.
#include <string>

#include "common/export.h"

// Notes that the file is about to be fetched, fetched again or resumed:
// it is on the record from then on when every site it may come from is a
// verified one, and off it otherwise.
COMMON_API void NoteFetch(const std::string& folder, const std::string& path, bool verifiedSitesOnly);
// Whether the file is on the record.
COMMON_API bool FetchedOverHttps(const std::string& folder, const std::string& path);
// Takes the file off the record (it was removed once it had been used).
COMMON_API void ForgetFetch(const std::string& folder, const std::string& path);
