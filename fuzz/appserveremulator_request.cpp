// Arbitrary requests to the practice application server: each input is
// sent whole as the bytes of one request frame over a loop-back channel to
// a fresh emulator, which is ticked a few frames; whatever it answers is
// read back. One player is in the user file, so the player-information
// service can find someone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/records/c2dbuser.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/practice/appserveremulator.h"
#include "tests/support/threadrecord.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"

namespace {

// The user file: one record, id 4711, nickname "Ali".
void WriteUsers() {
    c2dbUser user;
    user.id = 4711;
    std::memcpy(user.userName, "alice", 5);
    std::memcpy(user.nickName, "Ali", 3);
    std::memcpy(user.country, "SE", 2);
    unsigned char record[c2dbUser::kSize];
    userrecord::Encode(user, record);
    fuzzfiles::WriteFile("c2user.db", record, sizeof record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    EnsureThreadRecord();
    fuzzfiles::EnterTempFolder("appserver-emulator");
    static const bool users = (WriteUsers(), true);
    (void)users;
    if (size == 0) return 0;

    AppServerComm client;
    common::AppServerEmulator emulator;
    if (!emulator.Init(client)) std::abort();
    client.Init(AppServerRequest::kHTTPHeaderTemplate, AppServerRequest::kHTTPStartIdentifier,
                AppServerRequest::kHTTPEndIdentifier, false);
    client.RegisterLoopBack(&emulator);

    const std::string xml(reinterpret_cast<const char*>(data), size);
    AppServerCommData frame;
    frame.SetXML(xml.c_str(), static_cast<unsigned long>(xml.size()), false);
    bool sent = false;
    if (!client.SetSendData(frame, false, false, false) || !client.SendData(sent, false)) return 0;
    for (int tick = 0; tick < 4; ++tick) {
        if (!emulator.Tick()) break;
    }
    bool complete = false;
    if (client.ReceiveData(0, complete, false) && complete) {
        AppServerCommData answer;
        client.GetReceiveData(answer);
    }
    return 0;
}
