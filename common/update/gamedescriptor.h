/*
 * Keeps one game's catalogue data in fields that all have defaults, so a descriptor is usable once
 * it has a module name. CGames creates the descriptors and fills them in stages: settings and
 * texts from the games file, download items from the module list, then category, index, download
 * order and jackpots. Text setters go through Set and SetPair, which turn null into empty text,
 * while text getters hand out pointers into the fields. SetFlashInfo and SetWebInfo store a block
 * of values and raise the matching flag together. The two public item lists own what is put into
 * them.
 */
#pragma once
// GamestxtCFVModule: one game module of the catalogue, a module of the
// module list extended with what the lobby needs to show, order, start and
// update the game.
//
// operator< is the lobby's list order but not a strict weak ordering (a < a
// holds): it must never reach std::sort, std::set and the like; lists are
// kept in order by a linear sorted insert.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/blist.h"
#include "common/update/fvmodule.h"
#include "common/export.h"

class COMMON_API GamestxtCFVModule : public CFVModule {
public:
    // GAMETYPE_NONE is the start value and no text selects it; SetGameType knows just the other
    // two, so a game with an unknown type text stays at what it had.
    enum TGAMETYPE { GAMETYPE_NONE = 0, GAMETYPE_TABLEGAME = 1, GAMETYPE_MACHINEGAME = 2 };

    // A picture name with its numbers, read from one item of the "game_preview" chunk. A clip is
    // stored whole or not at all, so a default clip has an empty image and zeros.
    struct GameClip {
        std::string image;
        // Three pairs, but the games file carries one: the reader writes the same two numbers into
        // each row, so 10 and 20 give (10,20) three times.
        int32_t position[3][2] = {};
        int32_t last[2] = {};
    };
    // Values of the "flash" sub-chunk. An item missing from the file leaves its field at the
    // default given here.
    struct FlashGameInfo {
        std::string serverHost;
        long serverPort = 0;
        std::string serverText;
        std::string flash1;
        std::string flash2;
        long width = 0;
        std::string helpURL;
        long height = 0;
        long gameWidth = 0;
        long gameHeight = 0;
        // Packed into 32 bits. The default has the top byte at 255 and the other three at 0, and
        // it stays unless the file gives all four values.
        uint32_t background = 0xFF000000u;
        // The four values of "background": the fourth is alpha, then red,
        // green and blue.
        void SetBackground(long first, long second, long third, long fourth);
    };
    // Texts of the "web" sub-chunk; an absent one stays empty.
    struct WebGameInfo {
        std::string gameName;
        std::string gameSystemUID;
        std::string gameClientUID;
        std::string brandId;
        std::string frontendId;
        std::string channelId;
        std::string vendorId;
    };
    // The second and third strings of a "Jackpot" item. The first string names the game and is
    // used to find the descriptor, so it is not stored here.
    struct JackpotInfo {
        std::string first;
        std::string second;
    };
    using ResPair = std::pair<std::string, std::string>;

    GamestxtCFVModule() = default;
    // Copies the module values and the catalogue fields the lobby's copies
    // need; the item lists and the rest keep their defaults.
    GamestxtCFVModule(const GamestxtCFVModule& other);
    // Copies every field, the item lists as new items.
    GamestxtCFVModule& operator=(const GamestxtCFVModule& other);
    ~GamestxtCFVModule() override;

    bool operator<(const GamestxtCFVModule& other) const;
    // This decides what counts as a duplicate: CGames::Insert discards a new descriptor that
    // equals a listed one.
    bool operator==(const GamestxtCFVModule& other) const;

    // Place in the "DownloadOrder" chunk, counted from 1; a game not named there keeps 0.
    long GetOrder() const { return order; }
    void SetOrder(long value) { order = value; }
    int GetDefaultInst() const { return defaultInst; }
    void SetDefaultInst(int value) { defaultInst = value; }
    // Place across all "GameOrder" chunks, counted from 1; 0 means that no such chunk named the
    // game.
    long GetGameIndex() const { return gameIndex; }
    void SetGameIndex(long value) { gameIndex = value; }
    bool IsFlashGame() const { return flashGame; }
    bool IsWebGame() const { return webGame; }
    bool get_show_in_practice_mode() const { return showInPracticeMode; }
    void set_show_in_practice_mode(bool value) { showInPracticeMode = value; }

    // The module name while no show name is set.
    const char* GetShowName() const { return showName.empty() ? GetModName() : showName.c_str(); }
    long SetShowName(const char* text) { return Set(showName, text); }
    // Points into the descriptor's own string, as the other text getters do, so the pointer must
    // not be kept past the next call of the matching setter or the end of the descriptor.
    const char* GetDllmodule() const { return dllModule.c_str(); }
    long SetDllmodule(const char* text) { return Set(dllModule, text); }
    const char* GetRespath() const { return resPath.c_str(); }
    long SetRespath(const char* text) { return Set(resPath, text); }
    const char* GetLimitpath() const { return limitPath.c_str(); }
    long SetLimitpath(const char* text) { return Set(limitPath, text); }
    const char* GetSubmenuid() const { return submenuId.c_str(); }
    long SetSubmenuid(const char* text) { return Set(submenuId, text); }
    const char* GetHistoryPath() const { return historyPath.c_str(); }
    long SetHistoryPath(const char* text) { return Set(historyPath, text); }

    TGAMETYPE GetGameType() const { return gameType; }
    // "TABLEGAME" or "MACHINEGAME" in any case; anything else logs and
    // keeps the type.
    void SetGameType(const char* text);
    long GetGameid() const { return gameId; }
    void SetGameid(long value) { gameId = value; }
    ETableType GetTableType() const { return tableType; }
    void SetTableType(ETableType value) { tableType = value; }
    int GetSeats() const { return seats; }
    void SetSeats(int value) { seats = value; }
    int GetDefaultNumberOfRooms() const { return defaultRooms; }
    void SetDefaultNumberOfRooms(int value) { defaultRooms = value; }
    int GetMaxNumberOfRooms() const { return maxRooms; }
    void SetMaxNumberOfRooms(int value) { maxRooms = value; }

    const GameClip& GetPromoClip1() const { return promoClip1; }
    void SetPromoClip1(const GameClip& clip) { promoClip1 = clip; }
    const GameClip& GetPromoClip2() const { return promoClip2; }
    void SetPromoClip2(const GameClip& clip) { promoClip2 = clip; }
    const GameClip& GetPromoClipFeatured() const { return promoClipFeatured; }
    void SetPromoClipFeatured(const GameClip& clip) { promoClipFeatured = clip; }
    const GameClip& GetPromoClipSmall() const { return promoClipSmall; }
    void SetPromoClipSmall(const GameClip& clip) { promoClipSmall = clip; }
    const char* GetPromoText() const { return promoText.c_str(); }
    void SetPromoText(const char* text) { Set(promoText, text); }

    const FlashGameInfo& GetFlashInfo() const { return flashInfo; }
    // The flag is raised here and not by the caller, so stored info and IsFlashGame cannot
    // disagree. Even an info full of defaults marks the game.
    void SetFlashInfo(const FlashGameInfo& info) {
        flashInfo = info;
        flashGame = true;
    }
    const WebGameInfo& GetWebInfo() const { return webInfo; }
    // Independent of the flash flag: a game whose chunk has both sub-chunks answers true to
    // IsFlashGame and IsWebGame.
    void SetWebInfo(const WebGameInfo& info) {
        webInfo = info;
        webGame = true;
    }

    const ResPair& GetSinglePreviewRes() const { return singlePreview; }
    void SetSinglePreviewRes(const char* a, const char* b) { SetPair(singlePreview, a, b); }
    const ResPair& GetMultiPreviewRes() const { return multiPreview; }
    void SetMultiPreviewRes(const char* a, const char* b) { SetPair(multiPreview, a, b); }
    const ResPair& GetPracticePreviewRes() const { return practicePreview; }
    void SetPracticePreviewRes(const char* a, const char* b) { SetPair(practicePreview, a, b); }
    const ResPair& GetSingleJoinRes() const { return singleJoin; }
    void SetSingleJoinRes(const char* a, const char* b) { SetPair(singleJoin, a, b); }
    const ResPair& GetMultiJoinRes() const { return multiJoin; }
    void SetMultiJoinRes(const char* a, const char* b) { SetPair(multiJoin, a, b); }
    const ResPair& GetMultiJoinRootRes() const { return multiJoinRoot; }
    void SetMultiJoinRootRes(const char* a, const char* b) { SetPair(multiJoinRoot, a, b); }
    const ResPair& GetPracticeJoinRes() const { return practiceJoin; }
    void SetPracticeJoinRes(const char* a, const char* b) { SetPair(practiceJoin, a, b); }

    const char* GetCategory() const { return category.c_str(); }
    void SetCategory(const char* text) { Set(category, text); }
    // Writable so that CGames::ReadJackpots can append. Appending may move the elements, so
    // references to single entries must not be held across it.
    std::vector<JackpotInfo>& GetJackpots() { return jackpots; }
    const std::vector<JackpotInfo>& GetJackpots() const { return jackpots; }
    int GetGameMenuClickDontUseJoinTable() const { return menuClickDontUseJoinTable; }
    void SetGameMenuClickDontUseJoinTable(int value) { menuClickDontUseJoinTable = value; }

    // Download items of the normal files, and items naming the indirect
    // files; both own their items.
    BList<SFVersionDownloadItem> normalItems{true};
    // These start with a file name alone; CGames::FillIndirectItems adds sizes and checksums once
    // every game has its items.
    BList<SFVersionDownloadItem> indirectItems{true};

private:
    // Null is stored as empty text because assigning a null pointer to std::string is undefined.
    // The result is 1 whatever the input, so it carries no error.
    static long Set(std::string& field, const char* text) {
        field = text ? text : "";
        return 1;
    }
    // Replaces both halves each time: passing null for one clears it and does not keep the earlier
    // value.
    static void SetPair(ResPair& field, const char* a, const char* b) {
        field.first = a ? a : "";
        field.second = b ? b : "";
    }
    // Private overload for the enum value; callers outside the class go through the text version,
    // which checks the word first.
    void SetGameType(TGAMETYPE value) { gameType = value; }
    void CopyCatalogueFields(const GamestxtCFVModule& other);
    void ClearItems();

    long order = 0;
    int defaultInst = 0;
    long gameIndex = 0;
    bool flashGame = false;
    bool webGame = false;
    // False until a "Game" chunk is read. A chunk without "ShowInPracticeMode" turns it to true,
    // so false here also covers games that have no chunk.
    bool showInPracticeMode = false;
    std::string showName;
    std::string dllModule;
    std::string resPath;
    std::string limitPath;
    std::string submenuId;
    std::string historyPath;
    TGAMETYPE gameType = GAMETYPE_NONE;
    long gameId = 0;
    ETableType tableType = static_cast<ETableType>(0);
    // One seat unless the file's "seats" says otherwise; the room counts start at 0 instead.
    int seats = 1;
    int defaultRooms = 0;
    int maxRooms = 0;
    GameClip promoClip1;
    GameClip promoClip2;
    GameClip promoClipFeatured;
    GameClip promoClipSmall;
    std::string promoText;
    FlashGameInfo flashInfo;
    WebGameInfo webInfo;
    ResPair singlePreview;
    ResPair multiPreview;
    ResPair practicePreview;
    ResPair singleJoin;
    ResPair multiJoin;
    ResPair multiJoinRoot;
    ResPair practiceJoin;
    std::string category;
    std::vector<JackpotInfo> jackpots;
    int menuClickDontUseJoinTable = 0;
};
