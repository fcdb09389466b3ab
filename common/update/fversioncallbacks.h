#pragma once
// The callback table of the validation driver: how the driver reports
// progress and asks its caller for the platform work (downloads, unpacking,
// message boxes, restarts). Process-wide, written without a lock: fill it
// before the first run and leave it alone during one. One validation runs
// at a time.
#include <string>

#include "common/update/fvmodule.h"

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
struct SFVersionFtpSite {
    std::string site;
    std::string login;
    std::string password;
    std::string subDir;
    long connectTimeout = 0;
    long dataTimeout = 0;
};

struct FVersionCallbackTable {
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
const FVersionCallbackTable& FVersionCallbacks();

void FVersion_SetCallBack_UnpackFile(FVersionUnpackFileCallback callback);
void FVersion_SetCallBack_Download(FVersionDownloadCallback callback);
void FVersion_SetCallBack_CheckStartModules(FVersionCountCallback callback);
void FVersion_SetCallBack_CheckStartFiles(FVersionCountCallback callback);
void FVersion_SetCallBack_CheckProgressModuleDone(FVersionProgressCallback callback);
void FVersion_SetCallBack_CheckProgressFileDone(FVersionProgressCallback callback);
void FVersion_SetCallBack_CheckEnd(FVersionStepCallback callback);
void FVersion_SetCallBack_LoadStart(FVersionStepCallback callback);
void FVersion_SetCallBack_LoadEnd(FVersionStepCallback callback);
void FVersion_SetCallBack_SaveStart(FVersionStepCallback callback);
void FVersion_SetCallBack_SaveEnd(FVersionStepCallback callback);
void FVersion_SetCallBack_UnpackStart(FVersionUnpackStartCallback callback);
void FVersion_SetCallBack_UnpackProgress(FVersionUnpackProgressCallback callback);
void FVersion_SetCallBack_UnpackEnd(FVersionStepCallback callback);
void FVersion_SetCallBack_IsInCache(FVersionItemCallback callback);
void FVersion_SetCallBack_CopyCache(FVersionItemCallback callback);
void FVersion_SetCallBack_Restart(FVersionRestartCallback callback);
void FVersion_SetCallBack_DownloadComplete(FVersionNotifyCallback callback);
void FVersion_SetCallBack_MissingCriticalFiles(FVersionNotifyCallback callback);
void FVersion_SetCallback_MessageBox(FVersionMessageBoxCallback callback);

// 1 when every required callback is set; else one Error naming the first
// missing one, and 0.
long ValidateCallbacks();

// Calls the MessageBox callback when one is set.
void ShowUpdateMessage(const char* first, const char* second);

// The library's defaults: they do nothing and (where they answer) return 1.
long Callback_CheckStart(long, long, long);
long Callback_CheckProgress();
long Callback_CheckEnd();
long Callback_LoadStart();
long Callback_LoadEnd();
long Callback_SaveStart();
long Callback_SaveEnd();
long Callback_UnpackStart(long);
long Callback_UnpackProgress(char*);
long Callback_UnpackEnd();
long Callback_Download(CLList*, CLList*, long&);
void CallBack_Restart(long);
void CallBack_DownloadComplete();
void CallBack_MissingCriticalFiles();
