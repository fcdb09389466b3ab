#pragma once
// The messages a server table sent on its table node during the current
// round, oldest first, for the clients that join later; and the filters
// that keep one player's view of them.
#include <list>
#include <string>

#include "common/export.h"

class COMMON_API PacketLog {
public:
    void Add(const char* data, unsigned long size) { packets_.emplace_back(data, size); }
    void Add(std::string bytes) { packets_.push_back(std::move(bytes)); }
    void Clear() { packets_.clear(); }
    bool Empty() const { return packets_.empty(); }
    size_t Count() const { return packets_.size(); }
    const std::list<std::string>& Packets() const { return packets_; }

    // Drops from every message the chunks of the other players: the
    // "PlayerData" chunks with publicToo, the "PrivatePlayerData" chunks with
    // privateToo. Messages that do not read, or that have no item left, go.
    void EraseExceptForPlayer(long player, bool publicToo, bool privateToo);
    // The same for the chunks that name player, after dropping every
    // "Hello".
    void EraseForPlayer(long player, bool publicToo, bool privateToo);

private:
    void Filter(long player, bool publicToo, bool privateToo, bool hisOwn);

    std::list<std::string> packets_;
};
