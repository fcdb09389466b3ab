#pragma once
// Process globals records, game links and small shared pieces.
#include <atomic>
#include <cstdint>

#include "platform/wintypes.h"
#include "basekit/export.h"

class CLList;
class CKeyboardBase;
class CMouseBase;
class CWinCtrl;
class CScreenBase;
class CMilesMusic;
class LanguageTool;

enum ETableType : long {
    TABLETYPE_NONE = 0,
    TABLETYPE_CASH = 1,
    TABLETYPE_TOURNAMENT = 2,
    TABLETYPE_SITNGO = 3,
    TABLETYPE_PRIVATE = 4,
    TABLETYPE_PRACTICE = 5,
    TABLETYPE_TOURNAMENT_LOBBY = 11,
    TABLETYPE_SITNGO_LOBBY = 12,
    TABLETYPE_INSTANT_GAME = 13,
    TABLETYPE_WEB_GAME = 15,
};

// Identifies one game table and its kind throughout the system.
class BASEKIT_API CGameLink {
public:
    CGameLink() = default;
    CGameLink(long tableId, long gameId, ETableType tableType, long offset)
        : m_tableId(tableId), m_gameId(gameId), m_tableType(tableType), m_offset(offset) {}
    CGameLink(const CGameLink&) = default;
    CGameLink& operator=(const CGameLink&) = default;

    int isTable(long id) const { return m_tableId == id ? 1 : 0; }
    int isGame(long id) const { return m_gameId == id ? 1 : 0; }
    int isType(ETableType type) const { return m_tableType == type ? 1 : 0; }
    int isOffset(long offset) const { return m_offset == offset ? 1 : 0; }
    int isTournament() const;
    int isInstantGame() const { return m_tableType == TABLETYPE_INSTANT_GAME ? 1 : 0; }
    int isWebGame() const { return m_tableType == TABLETYPE_WEB_GAME ? 1 : 0; }
    int isPlyable() const { return m_tableType >= 1 && m_tableType <= 5 ? 1 : 0; }

    bool operator==(const CGameLink& o) const {
        return m_tableId == o.m_tableId && m_gameId == o.m_gameId && m_tableType == o.m_tableType &&
               m_offset == o.m_offset;
    }
    bool operator!=(const CGameLink& o) const { return !(*this == o); }

    long tableId() const { return m_tableId; }
    long gameId() const { return m_gameId; }
    ETableType tableType() const { return m_tableType; }
    long offset() const { return m_offset; }

private:
    long m_tableId = 0;
    long m_gameId = 0;
    ETableType m_tableType = TABLETYPE_NONE;
    long m_offset = 0;
};

// The process globals record; one per process, reached through glb.
// It owns heap data, so it is never copied.
struct BASEKIT_API SGlobals {
    SGlobals();
    ~SGlobals();
    SGlobals(const SGlobals&) = delete;
    SGlobals& operator=(const SGlobals&) = delete;

    char applicationName[160];
    int32_t debugFlag = 0;
    int32_t activeServer = 1;
    int32_t logLagTime = 0;
    int32_t logForceCrash = 0;
    char debugHere[16];
    CKeyboardBase* keyboard = nullptr;
    int32_t tlsKeyValid = 0;
    uint32_t tlsKey = 0xFFFFFFFFu;
    CMouseBase* mouse = nullptr;
    CWinCtrl* winCtrl = nullptr;
    CLList* msgList = nullptr;
    CScreenBase* screen = nullptr;
    int32_t minFrameTime = 0;
    std::atomic<uint8_t> quitRequest{0};  // worker threads read it (xDoUserWantToQuit)
    uint8_t quitRequestsEnabled = 1;
    uint8_t validate = 0;
    uint8_t presetServers = 0;  // the servers are known at start (set by the lobby core, read by the installer)
    uint32_t uidCounter = 0;
    void (*loadDataCallback)() = nullptr;
    uint8_t globalFlags[4096];
    int32_t debugScreen = 0;
    int32_t waitMode = 0;
    int32_t maxWaitPending = 0;
    int32_t maxWait = 0;
    char* ownFileName = nullptr;
    uint8_t blockingSleep = 1;
    void (*waitCallback)(uint32_t ms) = nullptr;
    void* logQueueConfig = nullptr;
    LanguageTool* languageTool = nullptr;
};

// The system globals; all fields zero after construction.
struct BASEKIT_API SSysGlobals {
    HWND mainWindow = nullptr;
    ATOM classAtom = 0;
    CLList* winMsgList = nullptr;
    int32_t winsockStarted = 0;
    CMilesMusic* music = nullptr;
};

// Set by the program before anything else runs.
BASEKIT_API extern SGlobals* glb;
BASEKIT_API extern SSysGlobals* sglb;
BASEKIT_API extern HINSTANCE ThisInstance;

enum FORK_RESULT { FORK_FAILED = 0, FORK_PARENT = 1, FORK_CHILD = 2, FORK_CHILD_FIRST = 3 };

class BASEKIT_API Forkable {
public:
    virtual ~Forkable() = default;
    virtual FORK_RESULT Fork();

protected:
    // Starts no process: the caller always goes on as the parent.
    virtual bool TryCreateNewProcess(bool& parent, bool& second, int& processId);
};

BASEKIT_API unsigned long xGetThreadID();
