#pragma once
// What the registration pages find around them in the installer, for the
// tests that work them on the GUI test bench and in a real window: the
// player's remembered log-in kept in the test's folder (no secret service),
// the kit's avatars, English with the kit's texts of the back office's
// errors, the kit's countries (one hidden), the key code and the player
// session; and a registration form that passes every check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "common/update/countrylist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "setupwiz/presentation/registrationviews.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/testenv.h"

namespace registrationsetup {

// The user name and password of the new player.
constexpr char kUser[] = "alice7";
constexpr char kPassword[] = "Secret12";

// Set up in the test's folder (its kit and files) by SetUp, put back by
// TearDown.
class Surroundings {
public:
    void SetUp() {
        namespace fs = std::filesystem;
        for (const char* name : {"XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::make_pair(true, std::string(value)) : std::make_pair(false, ""));
        }
        setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no secret service: the sealed file
        soundtest::CopyBrandKit();
        fs::create_directories("pictures");
        fs::copy_file(fs::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga");
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        LanguageHandler::Instance().SetCurrentLanguage("en");
        common::ProductIdXrs::Instance().Reload();
        // The back office's error texts of the kit.
        CResData texts;
        ASSERT_TRUE(texts.Load("language/_en/xrs/string_gui.xrs"));
        ASSERT_TRUE(texts.EnterChunk("GlobalStrings", true));
        for (long more = texts.FirstItem(); more; more = texts.NextItem(0)) {
            const char* key = texts.IsComment() ? nullptr : texts.GetKeyword();
            if (key && std::string(key).rfind("STR_ERROR_", 0) == 0) Strings().SetString(key, texts.GetString(0), "");
        }
        WriteCountries();
        common::KeyCode::Instance() = common::KeyCode();
        ASSERT_TRUE(common::KeyCode::Instance().Init());
        common::Player::Instance().Init("EUR", "en", "tc", "Software\\TestCasino", "CC");
    }
    void TearDown() {
        Strings().Clear();
        common::ProductIdXrs::Instance().Reload();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        CCountryList::DumpList();
        common::KeyCode::Instance() = common::KeyCode();
        for (const auto& [name, value] : saved_) {
            if (value.first) {
                setenv(name.c_str(), value.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        saved_.clear();
    }

    static ResourceStrings::StringListManager& Strings() {
        return ResourceStrings::StringListManager::GetSharedInstance();
    }

private:
    // The kit's countries, one hidden.
    static void WriteCountries() {
        std::string bytes;
        for (const auto& [name, iso, hidden] : std::vector<std::tuple<std::string, std::string, char>>{
                 {"Sweden", "SE", 0}, {"Atlantis", "AT", 1}, {"United States", "US", 0}, {"Germany", "DE", 0}}) {
            bytes += name + '\x01' + iso + '\x01' + hidden + '\0';
        }
        testenv::WriteFile(CCountryList::kCacheFile, bytes);
        ASSERT_EQ(CCountryList::LoadFromFile(), 1);
    }

    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

inline CComboboxEx* Combo(installer::SetupPage& page, long id) {
    return dynamic_cast<CComboboxEx*>(page.Dialog().GetCtrl(id));
}

inline void SetText(installer::SetupPage& page, long id, const std::string& text) {
    CControlBase* control = page.Dialog().GetCtrl(id);
    ASSERT_NE(control, nullptr) << id;
    control->SetText(text);
}

// A form that passes every check.
inline void FillForm(installer::PlayerInfoView& page) {
    for (const auto& [id, text] : std::vector<std::pair<long, const char*>>{{6002, "Alice"},
                                                                            {6003, ""},
                                                                            {6004, "Smith"},
                                                                            {6010, "1990"},
                                                                            {6014, "Main Street 1"},
                                                                            {6015, ""},
                                                                            {6016, ""},
                                                                            {6017, "Lund"},
                                                                            {6018, "22100"},
                                                                            {6019, ""},
                                                                            {6022, "+46 46 123"},
                                                                            {6023, "alice@example.com"},
                                                                            {6025, "Ali"}}) {
        SetText(page, id, text);
    }
    // The 3rd of February, in Sweden (controls the test took away aside).
    for (const auto& [id, index] : {std::make_pair(6005L, 2), std::make_pair(6007L, 1)}) {
        if (CComboboxEx* combo = Combo(page, id)) combo->SetSelected(index);
    }
    Combo(page, 6020)->SetSelected("Sweden");
}

}  // namespace registrationsetup
