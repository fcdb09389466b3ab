#pragma once
// What the opening of a creator's table needs of its server table: the
// table's database, its id and whether it runs as a standalone server.

#include "common/export.h"

class CDBConnBase;

class COMMON_API CreateTableHost {
public:
    virtual ~CreateTableHost() = default;
    virtual CDBConnBase* GetDatabase() = 0;
    virtual long GetTableId() = 0;
    // 0: an ordinary table; otherwise a standalone table server.
    virtual long GetMode() = 0;
};
