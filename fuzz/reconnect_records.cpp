// Damaged reconnect records: the first two bytes (little-endian) give the
// length of the var store record, which follows; the rest is cut at 0x01
// bytes into the messages of the reconnect log. A table opened in restore
// mode for the player loads and filters the log and restores its seats and
// variables from the var store.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"

namespace {

constexpr long kTable = 77;
constexpr unsigned long kPlayer = 5;

// The game reads a long, a string, an amount and a double of its own.
class Game : public TestGame {
public:
    Game() : TestGame(3) {}
    long RestoreGameServer() override {
        SSGetSignedLong();
        SSGetString();
        SSGetMoney();
        SSGetDouble();
        return 1;
    }
    CDBConn* CreateDatabase() override { return new CountingRawDb; }
};

struct Process {
    Process() {
        EnsureThreadRecord();
        WriteTableRecord(kTable, 1);
    }
};

void Write(CDBConn& db, const char* identifier, unsigned long key, const uint8_t* data, size_t size) {
    long result = 0;
    db.WriteRaw(kPlayer, kTable, const_cast<char*>(identifier), key, const_cast<uint8_t*>(data), size, result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static Process process;
    if (length < 2) return 0;
    size_t varSize = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
    bytes += 2;
    length -= 2;
    if (varSize > length) varSize = length;
    {
        CountingRawDb db;
        db.Init();
        long result = 0;
        db.DeleteRaw(kPlayer, result);
        Write(db, "varStore", 0, bytes, varSize);
        bytes += varSize;
        length -= varSize;
        unsigned long key = 6;
        while (length > 0 && key < 40) {
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes, 0x01, length));
            const size_t size = end ? static_cast<size_t>(end - bytes) : length;
            Write(db, "reconnectLog", key++, bytes, size);
            bytes += size;
            length -= size;
            if (length > 0) {
                ++bytes;
                --length;
            }
        }
    }
    Game table;
    table.SetReserveId(static_cast<long>(kPlayer));
    table.SetRestoreMode(1);
    if (!table.InitTable(CGameLink(kTable, 3, TABLETYPE_PRIVATE, 0), 0)) return 0;
    table.RestoreServerPlayerConnections();
    table.RestoreServer();
    return 0;
}
