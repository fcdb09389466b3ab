#pragma once
// Completes the opening of a table reserved for a creator: reads the
// table's record, removes it from the database (unless the table runs as a
// standalone server) and runs the registered option parsers over it.
#include <utility>
#include <vector>

#include "common/export.h"

class CCommNode;
class CreateTableHost;
class c2dbTable;

class COMMON_API CServerCreateTable {
public:
    using ParseFunction = long (*)(void* context, c2dbTable* record);

    explicit CServerCreateTable(CreateTableHost* table) : table_(table) {}
    CServerCreateTable(const CServerCreateTable&) = default;
    CServerCreateTable& operator=(const CServerCreateTable&) = default;
    virtual ~CServerCreateTable() { Exit(); }

    long Init(CCommNode* node) {
        node_ = node;
        return 1;
    }
    long Exit() { return 1; }
    long SetParseFunction(void* context, ParseFunction parse);
    // One step; done is always 1. 0 when the database or a parser failed.
    long Handler(long& done);

private:
    CCommNode* node_ = nullptr;
    CreateTableHost* table_;
    std::vector<std::pair<void*, ParseFunction>> parsers_;
};
