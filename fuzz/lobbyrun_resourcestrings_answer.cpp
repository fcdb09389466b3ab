// Arbitrary text as the application server's answer to
// "APPMODUser.GetResourceStrings": the document is read and its string list
// merged into the shared string tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/resources/stringlist.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    lobbyrun::DynamicResourceStrings::ReadAnswer(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
