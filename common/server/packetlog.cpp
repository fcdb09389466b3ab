/*
 * Removes one player's items, or those of everyone else, from the recorded packets. Both public
 * methods log a start line and call Filter, which differs for them only in hisOwn. Filter unpacks
 * a packet, drops the matching items and writes the rest back in place, so the order of the
 * packets stays. Packets that cannot be read or written again, or have nothing left, are removed.
 */
#include "common/server/packetlog.h"

#include <cstring>

#include "basekit/foundation/formats/ndrx.h"
#include "common/server/servertablelog.h"
#include "common/table/tableprotocol.h"

void PacketLog::EraseExceptForPlayer(long player, bool publicToo, bool privateToo) {
    ServerTableLog().Info(
        "CServerTableBase::ErasePacketsExceptForPlayer: Starting packetlog filtering (playerID: %ld).\n", player);
    Filter(player, publicToo, privateToo, false);
}

void PacketLog::EraseForPlayer(long player, bool publicToo, bool privateToo) {
    ServerTableLog().Info("CServerTableBase::ErasePacketsForPlayer: Starting packetlog filtering (playerID: %ld).\n",
                          player);
    Filter(player, publicToo, privateToo, true);
}

void PacketLog::Filter(long player, bool publicToo, bool privateToo, bool hisOwn) {
    const char* const importFailed =
        hisOwn ? "CServerTableBase::ErasePacketsForPlayer: Failed to import to NDRX. Removing packet."
               : "CServerTableBase::ErasePacketsExceptForPlayer: Failed to import to NDRX. Removing packet.";
    for (auto it = packets_.begin(); it != packets_.end();) {
        CNDRX message;
        message.RestartMode(0);
        if (it->empty() || !message.Import(it->data(), static_cast<long>(it->size()))) {
            ServerTableLog().Error("%s", importFailed);
            // erase gives the following packet, so the loop header must not advance the iterator
            // itself.
            it = packets_.erase(it);
            continue;
        }
        message.MainChunk();
        message.FirstItem();
        while (message.ItemExists()) {
            const char* keyword = message.GetKeyword();
            // When a player's own items are erased, hello items go as well, whichever of the two
            // flags are set.
            bool drop = hisOwn && keyword && std::strcmp(keyword, protocol::kHello) == 0;
            // For other item types kind stays null, so they are neither public nor private and
            // remain unless the hello rule drops them.
            const char* kind = message.ItemType() == 2 ? message.GetString(0) : nullptr;
            const bool isPublic = kind && std::strcmp(kind, protocol::kPlayerData) == 0;
            const bool isPrivate = kind && std::strcmp(kind, protocol::kPrivatePlayerData) == 0;
            if ((isPublic && publicToo) || (isPrivate && privateToo)) {
                long named = 0;
                if (!message.GetLong(2, &named)) {
                    ServerTableLog().Error(
                        isPublic ? (hisOwn ? "CServerTableBase::ErasePacketsForPlayer: Unable to get player ID, "
                                             "removing item.\n"
                                           : "CServerTableBase::ErasePacketsExceptForPlayer: Unable to get player ID, "
                                             "removing item.\n")
                                 : (hisOwn ? "CServerTableBase::ErasePacketsForPlayer: Unable to get private player "
                                             "ID, removing item.\n"
                                           : "CServerTableBase::ErasePacketsExceptForPlayer: Unable to get private "
                                             "player ID, removing item.\n"));
                    // An item whose player cannot be read is dropped in both modes rather than
                    // kept for the wrong player.
                    drop = true;
                } else {
                    // With player 7, EraseForPlayer drops items naming 7 and keeps those naming 9;
                    // EraseExceptForPlayer does the reverse.
                    drop = drop || (named == player) == hisOwn;
                }
            }
            // Only a kept item is followed by NextItem; after KillItem the loop goes on with
            // whatever item is then current.
            if (drop)
                message.KillItem();
            else
                message.NextItem();
        }
        message.MainChunk();
        long size = 0;
        // The cursor returns to the start to see whether any item survived.
        if (!message.FirstItem() || !message.ItemExists() || !message.ExportSize(&size) || size <= 0) {
            it = packets_.erase(it);
            continue;
        }
        std::string bytes(static_cast<size_t>(size) + 1, '\0');
        long written = 0;
        if (!message.Export(&bytes[0], size + 1, &written, false) || written <= 0) {
            it = packets_.erase(it);
            continue;
        }
        // Cuts the spare byte and anything else that Export did not fill.
        bytes.resize(static_cast<size_t>(written));
        *it = std::move(bytes);
        ++it;
    }
}
