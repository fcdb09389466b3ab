/*
 * Passes a game's default settings and the table's options to the registered reader. SetReader has
 * to run before the parser callback, or nothing is applied.
 */
#include "common/server/defaultgamevalues.h"

#include "basekit/foundation/formats/ndrx.h"
#include "db/records/c2dbtable.h"

namespace {
constexpr char kDefaultsFile[] = "xrs/config_game_values.xrs";
constexpr int kOptionsSetting = 4;  // record offset 36
} // namespace

long DefaultGameValues::ParseTableOptions(void* context, c2dbTable* record) {
    auto* self = static_cast<DefaultGameValues*>(context);
    if (!self || !record) return 1;
    // Stored first, because ParseDefaultValues hands it to ApplyDefaults.
    self->options_ = record->settings[kOptionsSetting];
    self->ParseDefaultValues();
    return 1;
}

void DefaultGameValues::ParseDefaultValues() {
    if (gameName_.empty() || !reader_) return;
    CNDRX defaults;
    if (defaults.Load(kDefaultsFile) && defaults.FindSubChunk(gameName_.c_str()) && defaults.EnterChunk()) {
        // The file's values are read before ApplyDefaults runs, so the reader knows them by then.
        reader_->ReadDefaults(&defaults);
        defaults.ExitChunk();
    }
    // Without a file or a chunk the reader applies its own defaults.
    reader_->ApplyDefaults(options_);
}
