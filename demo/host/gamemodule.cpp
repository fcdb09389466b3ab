#include "demo/host/gamemodule.h"

#include "basekit/foundation/logging/log.h"
#include "common/client/clienttablebase.h"
#include "common/server/servertablebase.h"
#include "platform/dynlib.h"
#include "platform/error.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.gamemodule")

using MakeServer = CServerTableBase* (*)();
using MakeClient = CClientTableBase* (*)();

class LoadedModule : public TableModule {
public:
    LoadedModule(void* library, MakeServer server, MakeClient client)
        : library_(library), server_(server), client_(client) {}
    ~LoadedModule() override { platform::FreeLibrary(library_); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    std::unique_ptr<CServerTableBase> NewServerTable() override {
        return std::unique_ptr<CServerTableBase>(server_());
    }
    std::unique_ptr<CClientTableBase> NewClientTable() override {
        return std::unique_ptr<CClientTableBase>(client_());
    }

private:
    void* library_;
    MakeServer server_;
    MakeClient client_;
};

}  // namespace

std::unique_ptr<TableModule> LoadTableModule(const std::string& name) {
    void* library = platform::LoadLibrary(name);
    if (!library) {
        Logger().Error("LoadTableModule: Failed to load the game module (%s), error %d", name.c_str(),
                       platform::GetLastError());
        return nullptr;
    }
    auto server = reinterpret_cast<MakeServer>(platform::GetProcAddress(library, "CreateServerTable"));
    auto client = reinterpret_cast<MakeClient>(platform::GetProcAddress(library, "CreateClientTable"));
    if (!server || !client) {
        Logger().Error("LoadTableModule: The game module (%s) does not make tables", name.c_str());
        platform::FreeLibrary(library);
        return nullptr;
    }
    return std::make_unique<LoadedModule>(library, server, client);
}

}  // namespace host
