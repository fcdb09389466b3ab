// CFilemapClient: construction, the server entries and Init.
#include "common/update/filemapclient.h"

#include <cstring>
#include <new>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "common/update/filemaplog.h"

namespace {

using filemap::Logger;

constexpr unsigned long kConnectTimeout = 8000;
constexpr unsigned long kSendTimeout = 12000;
constexpr unsigned long kReceiveTimeout = 60000;
constexpr size_t kMaxGameServerName = 254;
constexpr size_t kMaxProductId = 49;

// Error's return value serves as the failure result here and in the methods below, so a single
// statement both logs and fails.
bool LoadResource(CResData& resource, const char* file) {
    if (!xFileExists(file)) return Logger().Error("CFilemapClient::Init: File '%s' does not exist.", file);
    if (!resource.Load(file)) return Logger().Error("CFilemapClient::Init: Failed to load '%s'.", file);
    return true;
}

} // namespace

CFilemapClient::CFilemapServerConnectInfo::CFilemapServerConnectInfo(const CFilemapServerConnectInfo& other)
    : AppServerConnectInfo(other), m_gameServerName(other.m_gameServerName) {}

CFilemapClient::CFilemapServerConnectInfo& CFilemapClient::CFilemapServerConnectInfo::operator=(
    const CFilemapServerConnectInfo& other) {
    AppServerConnectInfo::operator=(other);
    m_gameServerName = other.m_gameServerName;
    return *this;
}

CFilemapClient::CFilemapServerConnectInfo::~CFilemapServerConnectInfo() = default;

// communicationError must start as null, because Exit hands it to delete[] and runs from the first
// Init or from the destructor.
CFilemapClient::CFilemapClient()
    : srvmapCrc(0), communicationError(nullptr), mainPort(0), canceled(0) {}

// If Exit refuses because a request is running, only the log line results and the entries are not
// deleted, so the client has to outlive its request.
CFilemapClient::~CFilemapClient() {
    if (!Exit()) Logger().Error("CFilemapClient::~CFilemapClient(): Exit call failed.");
}

int CFilemapClient::Exit() {
    // Request works through pointers taken from this list, and deleting the entries while it waits
    // would leave it with a dangling one.
    if (requesting_) return Logger().Error("CFilemapClient::Exit: A request is running.");
    for (long i = 0; i < servers.GetNumNodes(); ++i) {
        // The list stores untyped pointers, so each entry is deleted through its real type before
        // KillAll empties the list.
        delete static_cast<CFilemapServerConnectInfo*>(servers.Get(static_cast<unsigned long>(i)));
    }
    servers.KillAll();
    delete[] communicationError;
    // Resetting the pointer lets Exit run again, as it does when the destructor follows an
    // explicit call.
    communicationError = nullptr;
    return 1;
}

// Starts from an empty client, so a repeated Init does not pile up entries. The product id must be
// read before ReadServers, which keeps only the items carrying that name. A failure part way
// leaves what was already read in place until the next Exit.
int CFilemapClient::Init() {
    if (!Exit()) return Logger().Error("CFilemapClient::Init: Exit call failed.");
    // 0 stands for a missing server map and is what Request then sends as the checksum. A file
    // that exists but cannot be read fails Init instead.
    srvmapCrc = 0;
    if (xFileExists(kServerMapFile)) {
        unsigned long crc = 0;
        if (!xCalcFileCrc(kServerMapFile, crc)) {
            return Logger().Error("CFilemapClient::Init: Failed to calculate checksum of '%s'.", kServerMapFile);
        }
        srvmapCrc = static_cast<uint32_t>(crc);
    }
    CResData filemap, id;
    if (!LoadResource(filemap, kFilemapFile) || !LoadResource(id, kIdFile)) return 0;
    id.MainChunk();
    const char* product = id.FindItem("PRODUCT_ID") ? id.GetString(0) : nullptr;
    // An id of 49 characters is accepted, one of 50 is refused.
    if (!product || std::strlen(product) > kMaxProductId) {
        return Logger().Error("CFilemapClient::Init: Failed to get product id from %s.", kIdFile);
    }
    productId = product;

    if (!filemap.EnterChunk("ErrorMessages", false)) {
        return Logger().Error("CCFilemapClient::Init: Couldn't enter chunk '%s'.", "ErrorMessages");
    }
    // The text is handed over as an array that this client owns from here on and frees in Exit.
    if (!filemap.GetString("ErrorCommunication", &communicationError, false)) {
        return Logger().Error("CCFilemapClient::Init: Failed to get '%s'.", "ErrorCommunication");
    }
    // The chunk has to be left again before ReadServers enters "Servers" on the same resource.
    if (!filemap.ExitChunk()) {
        return Logger().Error("CCFilemapClient::Init: Failed to exit chunk '%s'.", "ErrorMessages");
    }
    return ReadServers(filemap);
}

// Walks the items of the "Servers" chunk and turns those for this product into owned entries, in
// file order, which is also the order in which Request asks them. No matching item still counts as
// success. An error ends the walk, but the chunk is left all the same.
int CFilemapClient::ReadServers(CResData& resource) {
    if (!resource.EnterChunk("Servers", false)) {
        return Logger().Error("CCFilemapClient::Init: Couldn't enter chunk '%s'.", "Servers");
    }
    int result = 1;
    do {
        const char* keyword = resource.GetKeyword();
        // In a do-while loop, continue jumps to the condition, so NextItem still moves on to the
        // following item.
        if (!keyword || std::strcmp(keyword, "Server") != 0) continue;
        const char* name = resource.GetString(0);
        // Items of other products are skipped before their remaining fields are read, so a
        // malformed one among them does not fail Init.
        if (!name || std::strlen(name) > kMaxGameServerName || productId != name) continue;
        const char* hosts = resource.GetString(1);
        const char* proxyHosts = resource.GetString(5);
        unsigned long port = 0, proxyPort = 0;
        bool encrypted = false, useProxy = false, compressedProxy = false;
        // The fields are 0 name, 1 hosts, 2 port, 3 encrypted, 4 use proxy, 5 proxy hosts, 6 proxy
        // port and 7 compressed proxy. The proxy fields must be readable even when field 4 is
        // false.
        if (!hosts || !proxyHosts || !resource.GetULong(2, &port) || !resource.GetBool(3, &encrypted) ||
            !resource.GetBool(4, &useProxy) || !resource.GetULong(6, &proxyPort) ||
            !resource.GetBool(7, &compressedProxy)) {
            result = Logger().Error("CCFilemapClient::Init: Invalid server item for '%s'.", name);
            break;
        }
        auto* entry = new (std::nothrow) CFilemapServerConnectInfo;
        if (!entry) {
            result = Logger().Error("CCFilemapClient::Init: Out of memory");
            break;
        }
        entry->SetGameServerName(name);
        entry->SetHost(hosts);
        entry->SetPort(port);
        entry->SetSSL(encrypted);
        if (useProxy) {
            entry->SetProxyHost(proxyHosts, compressedProxy);
            entry->SetProxyPort(proxyPort);
        }
        entry->SetPermConn(false);
        entry->SetConnectTimeout(kConnectTimeout);
        entry->SetSendTimeout(kSendTimeout);
        entry->SetReceiveTimeout(kReceiveTimeout);
        if (!servers.InsertLast(entry)) {
            // The list owns an entry only once it is inserted; until then it has to be freed here.
            delete entry;
            result = Logger().Error("CCFilemapClient::Init: Failed to insert pointer into list.");
            break;
        }
    } while (resource.NextItem());
    if (!resource.ExitChunk()) {
        return Logger().Error("CCFilemapClient::Init: Failed to exit chunk '%s'.", "Servers");
    }
    return result;
}
