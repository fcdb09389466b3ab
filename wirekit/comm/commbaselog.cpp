// The comm log: blocks of text describing the packets and node
// registrations that pass a comm object, appended to an hourly file.
#include <cstdint>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

const char kStars[] = "********************************************\n";
const char kNine[] = "*********\n";
const char kNoObjName[] = "No object name";

// Packet data may hold a login: its secrets never reach the file.
void AppendData(std::string& block, const char* data, unsigned long size) {
    block += kNine;
    block += MaskPasswords(std::string(data, size));
}

} // namespace

void CCommBase::SetLogFileName(const char* name) {
    std::string path = std::string("logs/") + (name ? name : "comm.log");
    m_commLog.SetName(path.c_str(), true);
}

void CCommBase::LogPacket(const char* text, SXPacket* packet) {
    unsigned long size = 0;
    if (m_logging && packet->GetPacketSize(size)) LogData(text, reinterpret_cast<const char*>(packet), size);
}

void CCommBase::LogData(const char* text, const char* data, unsigned long size) {
    if (!m_logging) return;
    std::string block;
    block += kStars;
    block += kStars;
    block += text ? text : "";
    block += " | Object name: ";
    if (HasObjName()) {
        block += m_objName;
        block += " | Class name: ";
        block += GetClassNameA();
    } else {
        block += kNoObjName;
    }
    block += "\nTimestamp: ";
    block += std::to_string(Tick(true).GetValue());
    block += "  |  Address: ";
    block += std::to_string(reinterpret_cast<uintptr_t>(this));
    block += "\n";
    if (data) {
        AppendData(block, data, size);
        block += "\n";
        block += kNine;
    }
    block += kStars;
    block += kStars;
    block += "\n";
    m_commLog.Write(block.data(), static_cast<int>(block.size()));
}

// Written on the object a packet was routed to. Which names appear is
// decided by whether this object has a name, for the sender's as well.
void CCommBase::LogRoute(CCommBase* from, const char* text, const char* data, unsigned long size) {
    if (!m_logging) return;
    std::string block;
    block += kStars;
    block += kStars;
    block += text ? text : "";
    block += "From object: ";
    if (HasObjName()) {
        block += from ? from->GetObjName() : "";
        block += "From class: ";
        block += from ? from->GetClassNameA() : "";
    } else {
        block += kNoObjName;
    }
    block += "To object(this): ";
    if (HasObjName()) {
        block += m_objName;
        block += "To class(this): ";
        block += GetClassNameA();
    } else {
        block += kNoObjName;
    }
    if (data) {
        AppendData(block, data, size);
        block += kNine;
    }
    block += kStars;
    block += kStars;
    m_commLog.Write(block.data(), static_cast<int>(block.size()));
}
