// Damaged database files: the first byte picks the file (users, tables or
// raw records), the rest is its content. Every operation must fail cleanly
// or succeed, and never write outside what a record or entry covers.
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/dbconn.h"

namespace {

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f) __builtin_trap();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void Users(CDBConn& db) {
    unsigned long id = 0;
    long result = 0;
    c2dbUser user;
    xmoney cash;
    db.GetUserId(const_cast<char*>("anna"), id, result);
    db.GetUserIdNick(const_cast<char*>(""), id, result);
    db.GetUserInfo(1, &user, result, nullptr);
    db.GetUserCash(0x01020304, cash, result);
    // A write converts a file of an older layout first.
    db.SetUserCash(1, xmoney("1.5"), result);
    db.DecUserCash(1, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, 0, "", false);
}

void Tables(CDBConn& db) {
    long result = 0;
    c2dbTable table;
    db.GetTableInfo(1, &table, result);
    db.SetTableOwner(1, 2, result);
    db.DeleteTable(2, result);
    table.gameLink = CGameLink(3, 1, TABLETYPE_PRACTICE, 0);
    table.owner = 4;
    db.UpdateTableInfo(3, &table, result);
}

void Raw(CDBConn& db) {
    long result = 0, exists = 0;
    void* data = nullptr;
    unsigned long size = 0;
    char key[] = "varStore";
    db.CheckExistingRaw(1, key, 0, exists);
    if (db.ReadRaw(1, key, 0, data, size, result)) delete[] static_cast<unsigned char*>(data);
    db.DeleteRaw(1, key, 0, result);
    db.DeleteRaw(2, key, result);
    char blob[] = "abc";
    db.WriteRaw(1, 0, key, 7, blob, 3, result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"c2user.db", "c2table.db", "c2dbraw.db"};
    const int which = data[0] % 3;
    WriteFile(kNames[which], data + 1, size - 1);
    CDBConn db;
    db.Init();
    if (which == 0) Users(db);
    if (which == 1) Tables(db);
    if (which == 2) Raw(db);
    std::remove(kNames[which]);
    std::remove("c2user.db.old");  // what a conversion keeps
    return 0;
}
