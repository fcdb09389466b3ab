/*
 * Converts between the status table and its NDRX list, one item per module, with the name in field
 * 0 and the status in field 1.
 */
#include "common/update/modstatusfile.h"

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/process/sysservices.h"

bool ReadModStatusFile(const char* path, ModStatusTable& statuses) {
    if (!xFileExists(path)) return false;
    CNDRX file;
    if (!file.Load(path)) return false;
    file.MainChunk();
    for (long more = file.FirstItem(); more && file.ItemExists(); more = file.NextItem()) {
        const char* name = file.GetString(0);
        if (file.IsComment() || !name) continue;
        long status = kUnreadableModStatus;
        // Assigned again so that the marker holds whatever GetLong left in status on failure.
        if (!file.GetLong(1, &status)) status = kUnreadableModStatus;
        statuses[name] = static_cast<int32_t>(status);
    }
    return true;
}

bool WriteModStatusFile(const char* path, const ModStatusTable& statuses) {
    CNDRX file;
    for (const auto& entry : statuses) {
        if (!ndrx::NewItem(file, "modstatus", entry.first, static_cast<long>(entry.second))) return false;
    }
    // Cleared first, since a read-only attribute on the old list could make the save fail.
    xRemoveReadOnly(path);
    return file.Save(path) != 0;
}
