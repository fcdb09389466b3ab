#pragma once
// The player session's end of the practice user process: the client node
// "InfoNode" ("ClientInfoNode", id 1111 as the connection makes it) that its
// requests go out on, and its
// replies as exported NDRX texts. Also the user file of a test, written
// record by record.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "db/records/c2dbuser.h"
#include "wirekit/comm/commnode.h"

namespace practice {

class ClientNode {
public:
    explicit ClientNode(unsigned long nodeId = 1111) : node_(false, "InfoNode") {
        node_.SetId(nodeId);
        node_.SetObjName("ClientInfoNode");
        ready_ = node_.InitCommNode(CNODE_CLIENT);
        node_.recvNDRX.RestartMode(1);
    }
    bool Ready() const { return ready_; }

    // One packet of the items that add puts in.
    bool Send(const std::function<long(CNDRX&)>& add) {
        return node_.SendInit() && add(node_.sendNDRX) && node_.SendNDRXPacket(false) == 1;
    }
    // One packet of payload bytes as they are (any bytes at all).
    bool SendRaw(const char* data, unsigned long size) {
        std::vector<char> copy(data, data + size);
        copy.push_back('\0');
        return node_.SendInit() && node_.SendPacket(copy.data(), size, true) == 1;
    }
    // Every waiting reply, each exported whole.
    std::vector<std::string> Replies() {
        std::vector<std::string> all;
        while (node_.IsDataAvailable(false) && node_.RecvNDRXPacket()) {
            std::string text;
            node_.recvNDRX.ExportText(text);
            all.push_back(text);
            node_.RecvNDRXFree();
        }
        return all;
    }
    // The next reply, taken into the node's receive container (false when
    // there is none); Release lets it go.
    bool Take() { return node_.IsDataAvailable(false) && node_.RecvNDRXPacket() == 1; }
    CNDRX& Reply() { return node_.recvNDRX; }
    void Release() { node_.RecvNDRXFree(); }

private:
    CCommNode node_;
    bool ready_ = false;
};

// Sets a text field of a record, cut to fit.
template <size_t N>
void SetText(char (&field)[N], const char* text) {
    const size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Writes "c2user.db" in the current folder with these records.
inline bool WriteUserFile(const std::vector<c2dbUser>& users) {
    FILE* file = std::fopen("c2user.db", "wb");
    if (!file) return false;
    bool ok = true;
    for (const c2dbUser& user : users) {
        unsigned char record[c2dbUser::kSize];
        userrecord::Encode(user, record);
        ok = ok && std::fwrite(record, 1, sizeof record, file) == sizeof record;
    }
    return std::fclose(file) == 0 && ok;
}

} // namespace practice
