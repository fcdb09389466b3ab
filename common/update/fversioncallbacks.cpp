/*
 * Keeps the one table of function pointers through which the validation driver reaches the program
 * that uses it. The setters each replace one slot, and a slot not set stays null. The driver reads
 * the table through FVersionCallbacks() and calls the required slots without testing them, so
 * ValidateCallbacks has to succeed before a pass makes its first call. The default functions at
 * the end are not entered in the table here; a caller has to pass them to the setters itself.
 */
#include "common/update/fversioncallbacks.h"

#include <string>

#include "common/update/updatelog.h"

namespace {

FVersionCallbackTable g_callbacks;

}  // namespace

// The reference is to the live table, not a copy: a setter called later changes what earlier
// holders of the reference see.
const FVersionCallbackTable& FVersionCallbacks() { return g_callbacks; }

void FVersion_SetCallBack_UnpackFile(FVersionUnpackFileCallback callback) { g_callbacks.unpackFile = callback; }
void FVersion_SetCallBack_Download(FVersionDownloadCallback callback) { g_callbacks.download = callback; }
void FVersion_SetCallBack_CheckStartModules(FVersionCountCallback callback) {
    g_callbacks.checkStartModules = callback;
}
void FVersion_SetCallBack_CheckStartFiles(FVersionCountCallback callback) { g_callbacks.checkStartFiles = callback; }
void FVersion_SetCallBack_CheckProgressModuleDone(FVersionProgressCallback callback) {
    g_callbacks.checkProgressModuleDone = callback;
}
void FVersion_SetCallBack_CheckProgressFileDone(FVersionProgressCallback callback) {
    g_callbacks.checkProgressFileDone = callback;
}
void FVersion_SetCallBack_CheckEnd(FVersionStepCallback callback) { g_callbacks.checkEnd = callback; }
void FVersion_SetCallBack_LoadStart(FVersionStepCallback callback) { g_callbacks.loadStart = callback; }
void FVersion_SetCallBack_LoadEnd(FVersionStepCallback callback) { g_callbacks.loadEnd = callback; }
void FVersion_SetCallBack_SaveStart(FVersionStepCallback callback) { g_callbacks.saveStart = callback; }
void FVersion_SetCallBack_SaveEnd(FVersionStepCallback callback) { g_callbacks.saveEnd = callback; }
void FVersion_SetCallBack_UnpackStart(FVersionUnpackStartCallback callback) { g_callbacks.unpackStart = callback; }
void FVersion_SetCallBack_UnpackProgress(FVersionUnpackProgressCallback callback) {
    g_callbacks.unpackProgress = callback;
}
void FVersion_SetCallBack_UnpackEnd(FVersionStepCallback callback) { g_callbacks.unpackEnd = callback; }
void FVersion_SetCallBack_IsInCache(FVersionItemCallback callback) { g_callbacks.isInCache = callback; }
void FVersion_SetCallBack_CopyCache(FVersionItemCallback callback) { g_callbacks.copyCache = callback; }
void FVersion_SetCallBack_Restart(FVersionRestartCallback callback) { g_callbacks.restart = callback; }
void FVersion_SetCallBack_DownloadComplete(FVersionNotifyCallback callback) { g_callbacks.downloadComplete = callback; }
void FVersion_SetCallBack_MissingCriticalFiles(FVersionNotifyCallback callback) {
    g_callbacks.missingCriticalFiles = callback;
}
void FVersion_SetCallback_MessageBox(FVersionMessageBoxCallback callback) { g_callbacks.messageBox = callback; }

long ValidateCallbacks() {
    const FVersionCallbackTable& c = g_callbacks;
    // The two progress callbacks share one entry, so "CheckProgress" is reported when either is
    // null. Five slots are left out: messageBox is optional and tested where it is used, and
    // FVersion_ValidateFiles tests download, isInCache, copyCache and unpackFile for online runs.
    const struct {
        bool set;
        const char* name;
    } required[] = {
        {c.checkStartModules != nullptr, "CheckStartModules"},
        {c.checkStartFiles != nullptr, "CheckStartFiles"},
        {c.checkProgressModuleDone && c.checkProgressFileDone, "CheckProgress"},
        {c.checkEnd != nullptr, "CheckEnd"},
        {c.loadStart != nullptr, "LoadStart"},
        {c.loadEnd != nullptr, "LoadEnd"},
        {c.saveStart != nullptr, "SaveStart"},
        {c.saveEnd != nullptr, "SaveEnd"},
        {c.unpackStart != nullptr, "UnpackStart"},
        {c.unpackProgress != nullptr, "UnpackProgress"},
        {c.unpackEnd != nullptr, "UnpackEnd"},
        {c.restart != nullptr, "Restart"},
        {c.downloadComplete != nullptr, "DownloadComplete"},
        {c.missingCriticalFiles != nullptr, "MissingCriticalFiles"},
    };
    for (const auto& slot : required) {
        if (!slot.set) return FVersionLog().Error("ValidateCallbacks: sysFunc_%s callback is not set", slot.name);
    }
    return 1;
}

void ShowUpdateMessage(const char* first, const char* second) {
    if (!g_callbacks.messageBox) return;
    // The callback takes writable char pointers, so it gets copies and not the constant texts.
    // Null becomes an empty string. The copies die on return, so the callback must not keep the
    // pointers.
    std::string a = first ? first : "", b = second ? second : "";
    g_callbacks.messageBox(&a[0], &b[0]);
}

long Callback_CheckStart(long, long, long) { return 1; }
long Callback_CheckProgress() { return 1; }
long Callback_CheckEnd() { return 1; }
long Callback_LoadStart() { return 1; }
long Callback_LoadEnd() { return 1; }
long Callback_SaveStart() { return 1; }
long Callback_SaveEnd() { return 1; }
long Callback_UnpackStart(long) { return 1; }
long Callback_UnpackProgress(char*) { return 1; }
long Callback_UnpackEnd() { return 1; }
// Leaves error untouched and fetches nothing, yet its 1 counts as a finished download: the driver
// goes on to unpack and notices the absent packed files there.
long Callback_Download(CLList*, CLList*, long&) { return 1; }
void CallBack_Restart(long) {}
void CallBack_DownloadComplete() {}
void CallBack_MissingCriticalFiles() {}
