#pragma once
// A table game's module as the game executer uses it: a library that makes
// the game's server and client tables. The catalogue names the library
// ("wheel.dll"); it is loaded from the program folder through the platform
// layer and makes its tables through two exported functions:
//
//   extern "C" CServerTableBase* CreateServerTable();
//   extern "C" CClientTableBase* CreateClientTable();
//
// The tables are made with new in the module and deleted by the executer
// (same compiler and C++ run-time); the module stays loaded while any of
// its tables lives. Main thread only.
#include <memory>
#include <string>

class CClientTableBase;
class CServerTableBase;

namespace host {

class TableModule {
public:
    virtual ~TableModule() = default;
    // Null when the module cannot make one.
    virtual std::unique_ptr<CServerTableBase> NewServerTable() = 0;
    virtual std::unique_ptr<CClientTableBase> NewClientTable() = 0;
};

// Loads the library of that catalogue name; null, logged, when it cannot
// be loaded or lacks either function.
std::unique_ptr<TableModule> LoadTableModule(const std::string& name);

}  // namespace host
