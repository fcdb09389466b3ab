// CGames: the "Game" chunks of a games file ("games.xrs") and their four
// sub-chunks. Texts are cut to the lengths the file format allows.
#include <cstring>
#include <string>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "common/update/games.h"
#include "common/update/updatelog.h"

namespace {

// Limits in bytes, without a terminating zero. Longer text is cut and not refused: a name of 60
// bytes keeps its first 50.
constexpr size_t kName = 50;
constexpr size_t kDescription = 250;
constexpr size_t kText = 256;
constexpr size_t kLongText = 1024;

// Values of one item of the current chunk, found as the container finds
// keywords. Each read answers false (and leaves its output) when the item
// or the value is missing.
class Item {
public:
    // Finding the item moves the container's current item, and the reads below use whatever is
    // current. All values of one Item must therefore be read before the next Item is made on the
    // same file.
    Item(CNDRX& file, const char* keyword) : file_(file), found_(file.FindItem(keyword) != 0) {}
    bool Text(long n, size_t maxLength, std::string& out) {
        const char* value = found_ ? file_.GetString(n) : nullptr;
        if (!value) return false;
        // strnlen stops at the limit or at the terminator, whichever comes first, so short texts
        // are copied whole and a long one is not scanned to its end.
        out.assign(value, strnlen(value, maxLength));
        return true;
    }
    bool Long(long n, long& out) { return found_ && file_.GetLong(n, &out); }
    bool Bool(long n, bool& out) { return found_ && file_.GetBool(n, &out); }

private:
    CNDRX& file_;
    bool found_;
};

// Reads the first value. The found flag separates a missing item from one with empty text, since
// both return an empty string.
std::string TextOf(CNDRX& file, const char* keyword, size_t maxLength, bool& found) {
    std::string text;
    found = Item(file, keyword).Text(0, maxLength, text);
    return text;
}

// What the string tables give for a text used as a string key, or the text.
std::string Translated(const std::string& text) {
    // The lookup gets an empty default, so a key without an entry, and one whose entry is empty,
    // both come back as the text itself.
    std::string shown = ResourceStrings::StringListManager::GetSharedInstance().GetString(text, "");
    return shown.empty() ? text : shown;
}

// A pair of texts, both present.
bool Pair(CNDRX& file, const char* keyword, std::string& first, std::string& second) {
    // If the second text is missing, first has already been overwritten, so callers may use the
    // two outputs after a true result alone.
    Item item(file, keyword);
    return item.Text(0, kText, first) && item.Text(1, kText, second);
}

// Runs read inside the named sub-chunk of the current chunk, if there is one.
template <typename Read>
bool InSubChunk(CNDRX& file, const char* name, Read read) {
    // ExitChunk runs only after a successful EnterChunk, which keeps the depth balanced. The read
    // function must likewise leave every chunk it enters, or the exit here would close the wrong
    // one.
    if (!file.FindSubChunk(name) || !file.EnterChunk()) return false;
    read();
    file.ExitChunk();
    return true;
}

bool Clip(CNDRX& file, const char* keyword, GamestxtCFVModule::GameClip& clip) {
    Item item(file, keyword);
    long a = 0, b = 0, c = 0, d = 0;
    // Reads stop at the first missing value and answer false. The image may have changed by then
    // but the numbers have not, so a clip must not be used after false.
    if (!item.Text(0, kText, clip.image) || !item.Long(1, a) || !item.Long(2, b) || !item.Long(3, c) ||
        !item.Long(4, d)) {
        return false;
    }
    for (auto& position : clip.position) {
        position[0] = static_cast<int32_t>(a);
        position[1] = static_cast<int32_t>(b);
    }
    // The third and fourth numbers go here: an item with an image and 10, 20, 30, 40 gives three
    // positions of (10,20) and a last pair of (30,40).
    clip.last[0] = static_cast<int32_t>(c);
    clip.last[1] = static_cast<int32_t>(d);
    return true;
}

}  // namespace

// Walks the items of the main chunk, enters each "Game" chunk, finds or adds the descriptor of
// that name and fills it. A file that does not load is logged and leaves the catalogue as it was.
void CGames::AddGameInfo(const char* file, int onlyKnown, int skipModuleItems) {
    CResData data;
    if (!data.Load(file)) {
        ModStatusLog().Info("CGames::AddGameInfo: Could not Load %s\n", file);
        return;
    }
    data.MainChunk();
    for (long more = data.FirstItem(); more && data.ItemExists(); more = data.NextItem()) {
        const char* opener = data.GetKeyword();
        const char* chunkName = data.GetString(0);
        // A sub-chunk appears among the items as one with the keyword "{" and the chunk name as
        // its first value; ordinary items and other chunks are passed over.
        if (!opener || std::strcmp(opener, "{") != 0 || !chunkName || xStricmp(chunkName, "Game") != 0) continue;
        if (!data.EnterChunk()) continue;
        bool found = false;
        const std::string name = TextOf(data, "name", kName, found);
        GamestxtCFVModule* game = Find(name.c_str());
        if (!game && !onlyKnown) {
            auto added = std::make_unique<GamestxtCFVModule>();
            added->SetModName(name.c_str());
            Insert(std::move(added));
            // Looked up again because Insert takes ownership and may have deleted the new
            // descriptor as a duplicate, so no pointer to it may be kept from before.
            game = Find(name.c_str());
        }
        if (game) ReadGameChunk(data, *game, skipModuleItems);
        // Needed for skipped games too: the loop goes on with NextItem, which has to act on the
        // main chunk again.
        data.ExitChunk();
    }
}

// Expects the "Game" chunk to be entered already. Most values are set just when present, so
// reading a second file over the same game changes what that file names and keeps the rest.
void CGames::ReadGameChunk(CResData& file, GamestxtCFVModule& game, int skipModuleItems) {
    bool found = false;
    std::string text;
    long number = 0;
    bool flag = false;
    // These four items stay untouched when the caller asks for it, even if the chunk has them.
    if (!skipModuleItems) {
        text = TextOf(file, "module", kName, found);
        if (found) game.SetDllmodule(text.c_str());
        if (Item(file, "id").Long(0, number)) game.SetGameid(number);
        text = TextOf(file, "respath", kText, found);
        if (found) game.SetRespath(text.c_str());
        text = TextOf(file, "limitpath", kText, found);
        if (found) game.SetLimitpath(text.c_str());
    }
    if (Item(file, "default_inst").Long(0, number)) game.SetDefaultInst(static_cast<int>(number));
    text = TextOf(file, "Description", kDescription, found);
    // An empty description is ignored, so it cannot erase an earlier one. An empty "Showname" is
    // stored, and GetShowName then falls back to the module name.
    if (found && !text.empty()) game.SetModDesc(text.c_str());
    text = TextOf(file, "Showname", kDescription, found);
    if (found) game.SetShowName(Translated(text).c_str());
    // The failed read leaves the flag alone, so the default of true has to be set here. This value
    // is written on every read, also when the item is absent.
    if (!Item(file, "ShowInPracticeMode").Bool(0, flag)) flag = true;
    game.set_show_in_practice_mode(flag);
    text = TextOf(file, "submenuid", kText, found);
    if (found) game.SetSubmenuid(text.c_str());
    text = TextOf(file, "historypath", kText, found);
    if (found) game.SetHistoryPath(text.c_str());
    text = TextOf(file, "newgameuntil", kText, found);
    if (found) game.SetModNewGameUntil(text.c_str());
    text = TextOf(file, "gametype", kText, found);
    if (found) game.SetGameType(text.c_str());
    if (Item(file, "tabletype").Long(0, number)) game.SetTableType(static_cast<ETableType>(number));
    // The flag is stored as an int, 1 for true and 0 for false; a missing item keeps the old
    // number.
    if (Item(file, "GameMenuClickDontUseJoinTable").Bool(0, flag)) game.SetGameMenuClickDontUseJoinTable(flag);
    if (Item(file, "seats").Long(0, number)) game.SetSeats(static_cast<int>(number));
    if (Item(file, "defaultrooms").Long(0, number)) game.SetDefaultNumberOfRooms(static_cast<int>(number));
    if (Item(file, "maxrooms").Long(0, number)) game.SetMaxNumberOfRooms(static_cast<int>(number));

    // The sub-chunk readers each enter and leave their own chunk, so the current chunk is the
    // game's again after each one. A game without the sub-chunk is left unchanged.
    readGameSelectionChunk(file, &game);
    readGamePreviewChunk(file, &game);
    readFlashChunk(file, &game);
    readWebChunk(file, &game);
}

void CGames::readGameSelectionChunk(CResData& file, GamestxtCFVModule* game) {
    InSubChunk(file, "game_selection", [&] {
        // Shared by the three views. A true result from Pair has overwritten both texts, so
        // nothing from an earlier pair reaches a setter.
        std::string a, b;
        InSubChunk(file, "singleplay_view", [&] {
            if (Pair(file, "join_resource", a, b)) game->SetSingleJoinRes(a.c_str(), b.c_str());
            if (Pair(file, "preview_resource", a, b)) game->SetSinglePreviewRes(a.c_str(), b.c_str());
        });
        // The views lie inside "game_selection", two levels below the game. Only this one has a
        // third pair, for the join root.
        InSubChunk(file, "multiplay_view", [&] {
            if (Pair(file, "join_resource", a, b)) game->SetMultiJoinRes(a.c_str(), b.c_str());
            if (Pair(file, "join_root_resource", a, b)) game->SetMultiJoinRootRes(a.c_str(), b.c_str());
            if (Pair(file, "preview_resource", a, b)) game->SetMultiPreviewRes(a.c_str(), b.c_str());
        });
        InSubChunk(file, "practiceplay_view", [&] {
            if (Pair(file, "join_resource", a, b)) game->SetPracticeJoinRes(a.c_str(), b.c_str());
            if (Pair(file, "preview_resource", a, b)) game->SetPracticePreviewRes(a.c_str(), b.c_str());
        });
    });
}

void CGames::readGamePreviewChunk(CResData& file, GamestxtCFVModule* game) {
    InSubChunk(file, "game_preview", [&] {
        // Reused for all four images: a successful Clip overwrites every field, and a failed one
        // is not stored, so leftovers do not reach the game.
        GamestxtCFVModule::GameClip clip;
        if (Clip(file, "promo_image1", clip)) game->SetPromoClip1(clip);
        if (Clip(file, "promo_image2", clip)) game->SetPromoClip2(clip);
        if (Clip(file, "lobby_game_image_square_small", clip)) game->SetPromoClipSmall(clip);
        if (Clip(file, "lobby_game_image_featured", clip)) game->SetPromoClipFeatured(clip);
        bool found = false;
        const std::string text = TextOf(file, "promo_text", kText, found);
        // The promo text passes through the string tables like the show name, so the file may hold
        // either a key or the text to show.
        if (found) game->SetPromoText(Translated(text).c_str());
    });
}

void CGames::readFlashChunk(CResData& file, GamestxtCFVModule* game) {
    InSubChunk(file, "flash", [&] {
        // Starts from defaults and replaces the game's earlier info as a whole, so values from a
        // previous read are not mixed in.
        GamestxtCFVModule::FlashGameInfo info;
        Item server(file, "server");
        // Results are not checked here or below, since a missing value simply leaves the default:
        // a "server" item with a host alone keeps port 0.
        server.Text(0, kText, info.serverHost);
        server.Long(1, info.serverPort);
        server.Text(2, kText, info.serverText);
        Item flash(file, "flash");
        flash.Text(0, kLongText, info.flash1);
        flash.Text(1, kLongText, info.flash2);
        Item size(file, "size");
        size.Long(0, info.width);
        size.Long(1, info.height);
        Item gameSize(file, "gamesize");
        gameSize.Long(0, info.gameWidth);
        gameSize.Long(1, info.gameHeight);
        Item background(file, "background");
        // Collected in an array first, so a "background" item with just three numbers changes
        // nothing and the default colour remains.
        long colour[4] = {};
        if (background.Long(0, colour[0]) && background.Long(1, colour[1]) && background.Long(2, colour[2]) &&
            background.Long(3, colour[3])) {
            info.SetBackground(colour[0], colour[1], colour[2], colour[3]);
        }
        Item(file, "helpURL").Text(0, kLongText, info.helpURL);
        // Reached whenever the sub-chunk exists, even an empty one, so its presence alone makes
        // the game a flash game.
        game->SetFlashInfo(info);
    });
}

// Works like the flash reader: every text is optional, and the presence of the "web" sub-chunk is
// enough to mark the game as a web game.
void CGames::readWebChunk(CResData& file, GamestxtCFVModule* game) {
    InSubChunk(file, "web", [&] {
        GamestxtCFVModule::WebGameInfo info;
        Item(file, "gameName").Text(0, kText, info.gameName);
        Item(file, "gameSystemUID").Text(0, kText, info.gameSystemUID);
        Item(file, "gameClientUID").Text(0, kText, info.gameClientUID);
        Item(file, "brandId").Text(0, kText, info.brandId);
        Item(file, "frontendId").Text(0, kText, info.frontendId);
        Item(file, "channelId").Text(0, kText, info.channelId);
        Item(file, "vendorId").Text(0, kText, info.vendorId);
        game->SetWebInfo(info);
    });
}
