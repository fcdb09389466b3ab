#pragma once
// The callback table of the validation driver: how the driver reports
// progress and asks its caller for the platform work (downloads, unpacking,
// message boxes, restarts). Process-wide, written without a lock: fill it
// before the first run and leave it alone during one. One validation runs
// at a time.
#include <string>

#include "common/update/fvmodule.h"
#include "common/export.h"

class CLList;

using FVersionUnpackFileCallback = long (*)(char* srcDir, char* dstDir, char* packedFile, std::string& unpackedName,
                                            char const* oldName);
// items holds SFVersionDownloadItem*, ftpSites SFVersionFtpSite*; a nonzero
// error ends the download attempts.
using FVersionDownloadCallback = long (*)(CLList* items, CLList* ftpSites, long& error);
using FVersionCountCallback = long (*)(int count);
using FVersionProgressCallback = long (*)(int done, int total);
using FVersionStepCallback = long (*)();
using FVersionUnpackStartCallback = long (*)(long fileCount);
using FVersionUnpackProgressCallback = long (*)(char* packedFile);
using FVersionItemCallback = long (*)(SFVersionDownloadItem* item);
using FVersionRestartCallback = void (*)(long fullRestart);
using FVersionNotifyCallback = void (*)();
using FVersionMessageBoxCallback = void (*)(char* first, char* second);

// One download mirror of the server map, as Download receives it.
struct COMMON_API SFVersionFtpSite {
    std::string site;
    std::string login;
    std::string password;
    std::string subDir;
    long connectTimeout = 0;
    long dataTimeout = 0;
};

struct COMMON_API FVersionCallbackTable {
    FVersionUnpackFileCallback unpackFile = nullptr;
    FVersionDownloadCallback download = nullptr;
    FVersionCountCallback checkStartModules = nullptr;
    FVersionCountCallback checkStartFiles = nullptr;
    FVersionProgressCallback checkProgressModuleDone = nullptr;
    FVersionProgressCallback checkProgressFileDone = nullptr;
    FVersionStepCallback checkEnd = nullptr;
    FVersionStepCallback loadStart = nullptr;
    FVersionStepCallback loadEnd = nullptr;
    FVersionStepCallback saveStart = nullptr;
    FVersionStepCallback saveEnd = nullptr;
    FVersionUnpackStartCallback unpackStart = nullptr;
    FVersionUnpackProgressCallback unpackProgress = nullptr;
    FVersionStepCallback unpackEnd = nullptr;
    FVersionItemCallback isInCache = nullptr;
    FVersionItemCallback copyCache = nullptr;
    FVersionRestartCallback restart = nullptr;
    FVersionNotifyCallback downloadComplete = nullptr;
    FVersionNotifyCallback missingCriticalFiles = nullptr;
    FVersionMessageBoxCallback messageBox = nullptr;
};

// The table as the setters left it.
COMMON_API const FVersionCallbackTable& FVersionCallbacks();

COMMON_API void FVersion_SetCallBack_UnpackFile(FVersionUnpackFileCallback callback);
COMMON_API void FVersion_SetCallBack_Download(FVersionDownloadCallback callback);
COMMON_API void FVersion_SetCallBack_CheckStartModules(FVersionCountCallback callback);
COMMON_API void FVersion_SetCallBack_CheckStartFiles(FVersionCountCallback callback);
COMMON_API void FVersion_SetCallBack_CheckProgressModuleDone(FVersionProgressCallback callback);
COMMON_API void FVersion_SetCallBack_CheckProgressFileDone(FVersionProgressCallback callback);
COMMON_API void FVersion_SetCallBack_CheckEnd(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_LoadStart(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_LoadEnd(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_SaveStart(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_SaveEnd(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_UnpackStart(FVersionUnpackStartCallback callback);
COMMON_API void FVersion_SetCallBack_UnpackProgress(FVersionUnpackProgressCallback callback);
COMMON_API void FVersion_SetCallBack_UnpackEnd(FVersionStepCallback callback);
COMMON_API void FVersion_SetCallBack_IsInCache(FVersionItemCallback callback);
COMMON_API void FVersion_SetCallBack_CopyCache(FVersionItemCallback callback);
COMMON_API void FVersion_SetCallBack_Restart(FVersionRestartCallback callback);
COMMON_API void FVersion_SetCallBack_DownloadComplete(FVersionNotifyCallback callback);
COMMON_API void FVersion_SetCallBack_MissingCriticalFiles(FVersionNotifyCallback callback);
COMMON_API void FVersion_SetCallback_MessageBox(FVersionMessageBoxCallback callback);

// 1 when every required callback is set; else one Error naming the first
// missing one, and 0.
COMMON_API long ValidateCallbacks();

// Calls the MessageBox callback when one is set.
COMMON_API void ShowUpdateMessage(const char* first, const char* second);

// The library's defaults: they do nothing and (where they answer) return 1.
COMMON_API long Callback_CheckStart(long, long, long);
COMMON_API long Callback_CheckProgress();
COMMON_API long Callback_CheckEnd();
COMMON_API long Callback_LoadStart();
COMMON_API long Callback_LoadEnd();
COMMON_API long Callback_SaveStart();
COMMON_API long Callback_SaveEnd();
COMMON_API long Callback_UnpackStart(long);
COMMON_API long Callback_UnpackProgress(char*);
COMMON_API long Callback_UnpackEnd();
COMMON_API long Callback_Download(CLList*, CLList*, long&);
COMMON_API void CallBack_Restart(long);
COMMON_API void CallBack_DownloadComplete();
COMMON_API void CallBack_MissingCriticalFiles();
