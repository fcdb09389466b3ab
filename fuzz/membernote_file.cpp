// Arbitrary bytes as a stored player message, loaded by the business
// beside a good one: the load never loses the good message, a message that
// loads sits at the path of its own id, and nothing else is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/business/messages/membernote.h"
#include "lobbykit/business/messages/membernotebusiness.h"
#include "tests/lobbykit/membernotepeer.h"

namespace {

namespace note = common::membernote;
constexpr char kFolder[] = "messages/5/";

std::string GoodFile() {
    common::MemberNote record;
    record.m_id = 1;
    record.m_dateTime = "12/31/2099 11:59:00 PM";
    record.m_expireTime = ".";
    record.m_topic = "kept";
    return note::ScrambledFile(note::WriteMessage(record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    static const std::string good = [] {
        fuzzfiles::EnterTempFolder("membernote-file");
        std::filesystem::create_directories(kFolder);
        const std::string bytes = GoodFile();
        fuzzfiles::WriteFile("messages/5/1.dat", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        common::MemberNoteBusinessTestPeer::SetMessageDirectory(common::MemberNoteBusiness::Instance(), kFolder);
        return bytes;
    }();
    (void)good;
    common::MemberNoteBusiness& business = common::MemberNoteBusiness::Instance();
    fuzzfiles::WriteFile("messages/5/2.dat", data, size);
    business.LoadStoredMessages();
    msgcoord::Coordinator::Instance().ProcessQueue();

    const common::MemberNote* kept = business.GetStoredMessage(1);
    if (!kept || kept->m_topic != "kept") std::abort();
    for (const common::MemberNote* message : business.GetMessageList()) {
        if (message->m_filePath != kFolder + std::to_string(message->m_id) + ".dat") std::abort();
    }
    std::filesystem::remove("messages/5/2.dat");
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        if (entry.path().filename() != "1.dat") std::abort();
    }
    return 0;
}
