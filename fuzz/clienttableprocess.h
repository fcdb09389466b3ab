#pragma once
// What the client table's fuzz targets share: the process they run in (a
// private folder with the table's message resources, the manual clock) and
// the server's ends of the table's nodes.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "fuzz/tempfolder.h"
#include "platform/clock.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commnode.h"

namespace clientfuzz {

constexpr long kTable = 77;
constexpr long kPlayer = 500;

// The server's end of the table node (second null) or of one of its named
// nodes, with that node id.
inline std::unique_ptr<CCommNode> ServerNode(const char* second, unsigned long id = 0) {
    auto node = second ? std::make_unique<CCommNode>(false, "G", second, kTable, 0, 0)
                       : std::make_unique<CCommNode>(false, "G", kTable, 0, 0);
    node->SetId(id);
    node->InitCommNode(CNODE_SERVER);
    return node;
}

struct Process {
    explicit Process(const char* name) {
        EnsureThreadRecord();
        fuzzfiles::EnterTempFolder(name);
        std::filesystem::create_directories("xrs");
        static const char kResources[] = "{ = Strings\n FORPRACTICE_DEFAULT_MONEY = 1, \"100\"\n}\n";
        fuzzfiles::WriteFile("xrs/game_common_message.xrs", reinterpret_cast<const uint8_t*>(kResources),
                             sizeof kResources - 1);
        platform::SetClock(&clock);
    }
    platform::ManualClock clock;
};

}  // namespace clientfuzz
