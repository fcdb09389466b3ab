/*
 * Copies, orders and compares the catalogue's game modules, and turns game type text into its
 * constant. Copy construction takes the base values and the catalogue fields, while assignment
 * also clones the download items and takes over the remaining presentation data. Both go through
 * CopyCatalogueFields. Ordering looks at forced download, then the order number, then the name,
 * whereas equality goes by name or by a pair of ids.
 */
#include "common/update/gamedescriptor.h"

#include <cstring>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"

namespace {

ZR_MODULE_LOG(Logger, "clientupdate.gamestxt")

void CopyItems(BList<SFVersionDownloadItem>& to, const BList<SFVersionDownloadItem>& from) {
    // Each item is cloned, so the two modules never share one and each can clear its own lists.
    for (SFVersionDownloadItem* item : from) to.InsertLast(new SFVersionDownloadItem(*item));
}

} // namespace

// Packs four values into one number with fourth in the top byte: 0x11, 0x22, 0x33, 0x44 give
// 0x44112233. Only the low 8 bits of each count, so 256 becomes 0.
void GamestxtCFVModule::FlashGameInfo::SetBackground(long first, long second, long third, long fourth) {
    background = (static_cast<uint32_t>(fourth & 0xFF) << 24) | (static_cast<uint32_t>(first & 0xFF) << 16) |
                 (static_cast<uint32_t>(second & 0xFF) << 8) | static_cast<uint32_t>(third & 0xFF);
}

// The item lists are not copied, nor are the flash, web, promo and practice fields; assign instead
// where those are needed.
GamestxtCFVModule::GamestxtCFVModule(const GamestxtCFVModule& other) : CFVModule(other) {
    CopyCatalogueFields(other);
}

void GamestxtCFVModule::CopyCatalogueFields(const GamestxtCFVModule& other) {
    order = other.order;
    defaultInst = other.defaultInst;
    // Takes what the getter returns, which may differ from the raw field; assignment puts the raw
    // text back afterwards.
    showName = other.GetShowName();
    dllModule = other.dllModule;
    gameId = other.gameId;
    resPath = other.resPath;
    limitPath = other.limitPath;
    submenuId = other.submenuId;
    category = other.category;
    gameType = other.gameType;
    tableType = other.tableType;
    menuClickDontUseJoinTable = other.menuClickDontUseJoinTable;
    singlePreview = other.singlePreview;
    multiPreview = other.multiPreview;
    singleJoin = other.singleJoin;
    multiJoin = other.multiJoin;
    multiJoinRoot = other.multiJoinRoot;
    jackpots = other.jackpots;
    seats = other.seats;
}

GamestxtCFVModule& GamestxtCFVModule::operator=(const GamestxtCFVModule& other) {
    // Without this check, ClearItems would empty the very lists that are about to be copied.
    if (this == &other) return *this;
    // The base class deletes its assignment operator, so its values are carried over one by one
    // through the setters.
    SetModName(other.GetModName());
    SetModDesc(other.GetModDesc());
    SetModClassName(other.GetModClassName());
    SetModPackedFileName(other.GetModPackedFileName());
    SetModMode(other.GetModMode());
    SetModForceDownload(other.GetModForceDownload());
    SetModValidState(other.GetModValidState());
    SetModPackedFileSize(other.GetModPackedFileSize());
    SetModPackedFileCRC(other.GetModPackedFileCRC());
    CopyCatalogueFields(other);
    // Replaces the getter's result stored by CopyCatalogueFields with the field itself.
    showName = other.showName;
    ClearItems();
    CopyItems(normalItems, other.normalItems);
    CopyItems(indirectItems, other.indirectItems);
    gameIndex = other.gameIndex;
    flashGame = other.flashGame;
    webGame = other.webGame;
    showInPracticeMode = other.showInPracticeMode;
    historyPath = other.historyPath;
    defaultRooms = other.defaultRooms;
    maxRooms = other.maxRooms;
    promoClip1 = other.promoClip1;
    promoClip2 = other.promoClip2;
    promoClipFeatured = other.promoClipFeatured;
    promoClipSmall = other.promoClipSmall;
    promoText = other.promoText;
    flashInfo = other.flashInfo;
    webInfo = other.webInfo;
    practicePreview = other.practicePreview;
    practiceJoin = other.practiceJoin;
    return *this;
}

GamestxtCFVModule::~GamestxtCFVModule() { ClearItems(); }

void GamestxtCFVModule::ClearItems() {
    normalItems.RemoveAll(true);
    indirectItems.RemoveAll(true);
}

bool GamestxtCFVModule::operator<(const GamestxtCFVModule& other) const {
    // The higher forced download value sorts first, whatever the order numbers say.
    if (GetModForceDownload() != other.GetModForceDownload()) {
        return GetModForceDownload() > other.GetModForceDownload();
    }
    if (order != other.order) {
        // Order 0 goes ahead of all other numbers, so 0, 1 and 5 sort in that sequence.
        if (other.order == 0) return false;
        if (order == 0) return true;
        return order < other.order;
    }
    return strcmp(GetModName(), other.GetModName()) <= 0;
}

// Modules with different names still match when game id and table type both agree. Zero in either
// means unset and never matches, which keeps modules without ids apart.
bool GamestxtCFVModule::operator==(const GamestxtCFVModule& other) const {
    if (CFVModule::operator==(other)) return true;
    return gameId != 0 && gameId == other.gameId && tableType != 0 && tableType == other.tableType;
}

void GamestxtCFVModule::SetGameType(const char* text) {
    if (text && !xStricmp(text, "TABLEGAME")) {
        SetGameType(GAMETYPE_TABLEGAME);
    } else if (text && !xStricmp(text, "MACHINEGAME")) {
        SetGameType(GAMETYPE_MACHINEGAME);
    } else {
        // Null or unknown text is only logged, and the game type keeps its previous value.
        Logger().Error("GamestxtCFVModule::SetGameType() - Unsupported GameType!");
    }
}
