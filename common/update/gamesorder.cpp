// CGames: the game order file (categories, lobby order, download order)
// and the jackpot file.
#include <cstring>
#include <set>
#include <string>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "common/update/games.h"
#include "common/update/updatelog.h"

namespace {

// True when the current item opens a sub-chunk of that name, compared without regard to case. It
// does not enter the chunk; that is left to the caller.
bool IsChunk(CNDRX& file, const char* name) {
    const char* keyword = file.GetKeyword();
    const char* value = file.GetString(0);
    return keyword && !std::strcmp(keyword, "{") && value && !xStricmp(value, name);
}

// Calls visit with the first value of every item of that keyword in the
// current chunk, in order.
template <typename Visit>
void ForEachValue(CNDRX& file, const char* keyword, Visit visit) {
    // Restarts at the first item of the chunk and moves the current item along, so visit must not
    // search or move in the same file.
    for (long more = file.FirstItem(); more && file.ItemExists(); more = file.NextItem()) {
        const char* word = file.GetKeyword();
        const char* value = file.GetString(0);
        if (word && value && !xStricmp(word, keyword)) visit(value);
    }
}

}  // namespace

bool CGames::ReadGameOrder(const char* file) {
    CResData data;
    if (!data.Load(file)) {
        ModStatusLog().Info("CGames::ReadGameOrder: Could not Load %s\n", file);
        return false;
    }
    // These survive the final removal without being listed. The set compares names exactly, as
    // Find does, so spelling and case must match the module names.
    std::set<std::string> kept = {"Main", "Installer", "Chromium", "Lang_" + language};
    // Declared outside the loop, so numbering runs on over chunks: with three known games in the
    // first "GameOrder" chunk, the first one in the next chunk gets 4.
    long counter = 0;
    bool downloadOrderRead = false;
    data.MainChunk();
    for (long more = data.FirstItem(); more && data.ItemExists(); more = data.NextItem()) {
        if (IsChunk(data, "GameOrder") && data.EnterChunk()) {
            std::string category;
            // Read before the games, because the walk below moves the current item. A chunk
            // without a category gives its games an empty one.
            if (data.FindItem("Category") && data.GetString(0)) category = data.GetString(0);
            ForEachValue(data, "Game", [&](const char* name) {
                GamestxtCFVModule* game = Find(name);
                // Unknown names use up no number: for A, X and B with X not in the catalogue, A
                // gets 1 and B gets 2.
                if (!game) return;
                // A game listed in two chunks ends with the category and index of the later one,
                // and its name appears twice in gameOrder.
                game->SetCategory(category.c_str());
                game->SetGameIndex(++counter);
                gameOrder.push_back(name);
                kept.insert(name);
            });
            data.ExitChunk();
        } else if (!downloadOrderRead && IsChunk(data, "DownloadOrder") && data.EnterChunk()) {
            // Further "DownloadOrder" chunks are ignored, so the numbers come from a single list.
            downloadOrderRead = true;
            long order = 0;
            ForEachValue(data, "Game", [&](const char* name) {
                if (GamestxtCFVModule* game = Find(name)) game->SetOrder(++order);
            });
            data.ExitChunk();
        }
    }
    // Reached only after the file was loaded, so a failed load removes no game. As in
    // AttachModules, the index stays put after an erase.
    for (size_t i = 0; i < games.size();) {
        if (kept.count(games[i]->GetModName())) {
            ++i;
        } else {
            games.erase(games.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return true;
}

bool CGames::ReadJackpots(const char* file) {
    CResData data;
    if (!data.Load(file)) {
        ModStatusLog().Info("CGames::ReadJackpots: Could not Load %s\n", file);
        return false;
    }
    data.MainChunk();
    if (!data.FindSubChunk("Jackpots") || !data.EnterChunk()) {
        ModStatusLog().Info("CGames::ReadJackpots: Could not find chunk jackpots in %s\n", file);
        // Either failure returns before any jackpot is added, so the games keep those they had.
        return false;
    }
    for (long more = data.FirstItem(); more && data.ItemExists(); more = data.NextItem()) {
        const char* word = data.GetKeyword();
        // Requiring three strings up front lets the code below read indexes 0 to 2 without testing
        // each.
        if (!word || xStricmp(word, "Jackpot") != 0 || data.GetNumStrings() < 3) continue;
        if (GamestxtCFVModule* game = Find(data.GetString(0))) {
            // Appended, so a game may have several jackpots, in file order; reading the file again
            // on the same catalogue adds them once more.
            game->GetJackpots().push_back({data.GetString(1), data.GetString(2)});
        }
    }
    return true;
}
