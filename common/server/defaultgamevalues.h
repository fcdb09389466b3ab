#pragma once
// The game's default settings from "xrs/config_game_values.xrs" (one chunk
// per game, opened by "{" with the game name), handed with the table's
// options value to the game module's reader.
#include <cstdint>
#include <string>

#include "common/export.h"

class CNDRX;
class c2dbTable;

class COMMON_API DefaultGameSettingsReader {
public:
    virtual ~DefaultGameSettingsReader() = default;
    // The game's chunk, entered.
    virtual void ReadDefaults(CNDRX* chunk) = 0;
    virtual void ApplyDefaults(long options) = 0;
};

class COMMON_API DefaultGameValues {
public:
    DefaultGameValues() = default;
    virtual ~DefaultGameValues() = default;

    void SetReader(const std::string& gameName, DefaultGameSettingsReader& reader) {
        gameName_ = gameName;
        reader_ = &reader;
    }
    // A parser of the table creator; context is the DefaultGameValues. Keeps
    // the record's options value (offset 36) and applies the defaults.
    static long ParseTableOptions(void* context, c2dbTable* record);

private:
    void ParseDefaultValues();

    int32_t options_ = 0;
    std::string gameName_;
    DefaultGameSettingsReader* reader_ = nullptr;
};
