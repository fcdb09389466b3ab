// The first road: the installer from the local mirror. In a fresh folder
// from the bootstrap the player picks the language, types a key code of the
// demo casino, picks the wheel's package, registers a new player against
// fakecasino and reaches the final page, which hands over to the updater.
// A picture of every page is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/containers/memory.h"
#include "common/update/campaigncode.h"
#include "common/update/modstatusfile.h"
#include "platform/namedobjects.h"
#include "platform/shelllink.h"
#include "tests/demo/loginlook.h"
#include "tests/roads/road.h"
#include "tests/support/pixels.h"

namespace {

using namespace roads;

// A key code of the demo casino (prefix group "C3DE"): the groups, then the
// check symbol as the issuer computes it.
std::string MakeKeyCode(const std::string& campaign) {
    static const char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXY23456789";
    const std::string body = "C3DEZ" + campaign + "Z";
    unsigned long sum = body.size() * body.size();
    for (size_t i = 0; i < body.size(); ++i) sum += (i + 1) * static_cast<unsigned char>(body[i]);
    return body + kSymbols[sum % 31];
}

class InstallerRoad : public RoadTest {
protected:
    std::string WindowOf(const Program& program) {
        const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(program.Pid()));
        return found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
    }
    // The pointer over the spot of the window, pressed and released, with
    // time for the installer's frames in between.
    void Click(int x, int y) {
        EXPECT_EQ(Xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y)), "");
        for (const char* step : {"mousedown 1", "mouseup 1"}) {
            Pause(150);
            EXPECT_EQ(Xdotool(step), "");
        }
        Pause(250);
    }

    // A text field of the page shown: the spot that is clicked, its box (the
    // run of its empty background around that spot), and its text's ink by
    // column and the text, as they were confirmed (empty before).
    struct Field {
        std::string name;
        int x = 0, y = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
        std::vector<int> ink;
        std::string text;
    };
    // A picture of the window (the installer's unless named) now, empty when
    // it could not be taken.
    testenv::Picture Look(const std::string& window = "") {
        const std::string path = (kept_ / "look.png").string();
        testenv::Picture picture;
        if (Run("import -window " + (window.empty() ? window_ : window) + " " + path) != "" ||
            !testenv::ReadPng(path, picture))
            return {};
        return picture;
    }
    // Per column of the field's box, its pixels away from the box's
    // background (as its top-left inner corner shows it, which no text
    // reaches).
    static std::vector<int> Columns(const testenv::Picture& picture, const Field& field) {
        std::vector<int> columns;
        if (picture.width < field.right || picture.height < field.bottom) return columns;
        const uint32_t background = picture.At(field.left + 1, field.top + 1);
        for (int x = field.left; x < field.right; ++x) {
            int inked = 0;
            for (int y = field.top; y < field.bottom; ++y) inked += !testenv::Close(picture.At(x, y), background, 48);
            columns.push_back(inked);
        }
        return columns;
    }
    // A selection fills the columns of the text to the same height: six
    // columns side by side inked alike, higher than a letter's stroke is
    // wide.
    static bool Selected(const testenv::Picture& picture, const Field& field) {
        const std::vector<int> columns = Columns(picture, field);
        int run = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            run = columns[i] >= 8 && i > 0 && columns[i] == columns[i - 1] ? run + 1 : 0;
            if (run >= 5) return true;
        }
        return false;
    }
    // The same text: a column or two may differ, where a caret blinks.
    static bool SameInk(const std::vector<int>& a, const std::vector<int>& b) {
        if (a.size() != b.size()) return false;
        int differing = 0;
        for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
        return differing <= 2;
    }
    // Whether the field has the keys: only the focused field's caret
    // blinks, so two pictures of it differ.
    bool Focused(const Field& field) {
        std::vector<int> before = Columns(Look(), field);
        return Until(
            [&] {
                const std::vector<int> now = Columns(Look(), field);
                const bool blinked = !before.empty() && !now.empty() && now != before;
                before = now;
                return blinked;
            },
            10000, 50);
    }
    // A field of the page, found while it is empty: its box is the run of
    // the colour under the spot.
    void AddField(const std::string& name, int x, int y) {
        const testenv::Picture picture = Look();
        ASSERT_TRUE(x < picture.width && y < picture.height) << name << ": no picture of the window";
        Field field;
        field.name = name;
        field.x = x;
        field.y = y;
        const uint32_t colour = picture.At(x, y);
        const auto same = [&](int px, int py) {
            return px >= 0 && py >= 0 && px < picture.width && py < picture.height &&
                   testenv::Close(picture.At(px, py), colour, 8);
        };
        // Up and down from the spot, then along the box's second row, which
        // a caret at its left end does not reach.
        for (field.top = y; same(x, field.top - 1);) --field.top;
        for (field.bottom = y + 1; same(x, field.bottom);) ++field.bottom;
        for (field.left = x; same(field.left - 1, field.top + 1);) --field.left;
        for (field.right = x + 1; same(field.right, field.top + 1);) ++field.right;
        ASSERT_GT(field.right - field.left, 20) << name << ": no empty field at " << x << ", " << y;
        ASSERT_GT(field.bottom - field.top, 12) << name << ": no empty field at " << x << ", " << y;
        field.ink = Columns(picture, field);
        fields_.push_back(field);
    }
    Field* FieldNamed(const std::string& name) {
        for (Field& field : fields_) {
            if (field.name == name) return &field;
        }
        return nullptr;
    }
    // Types the text into the field, each key once, and confirms that it
    // holds it: the click took the field (its caret blinks) before a key is
    // typed, and the keys all reached it (Ctrl+A after them selects its text
    // there). A step whose sign does not come fails, its picture kept.
    void Type(const std::string& name, const std::string& text) {
        Field* field = FieldNamed(name);
        ASSERT_NE(field, nullptr) << name;
        Click(field->x, field->y);
        if (!Focused(*field)) return Fail(name, "the click did not take the field (no caret blinks there)");
        EXPECT_EQ(Xdotool("type --delay 15 '" + text + "'"), "");
        EXPECT_EQ(Xdotool("key --clearmodifiers ctrl+a"), "");
        testenv::Picture picture;
        if (!Until([&] { return Selected(picture = Look(), *field); }, 20000, 100)) {
            return Fail(name, "the keys did not reach the field (Ctrl+A selected nothing there)");
        }
        EXPECT_EQ(Xdotool("key End"), "");
        if (!Until([&] { return !Selected(picture = Look(), *field); }, 10000, 100)) {
            return Fail(name, "the selection stayed after End");
        }
        field->ink = Columns(picture, *field);
        field->text = text;
    }
    // The new player's page: the user name, the password and the password
    // again typed into its fields.
    void TypeNewPlayer(const std::string& user, const std::string& password) {
        for (const auto& [name, y, text] : {std::tuple<const char*, int, std::string>{"user", 112, user},
                                             {"password", 152, password},
                                             {"password-again", 192, password}}) {
            ASSERT_NO_FATAL_FAILURE(AddField(name, 160 + 290, 150 + y));
            ASSERT_NO_FATAL_FAILURE(Type(name, text));
        }
    }
    // Fails the test at a step whose sign did not come, with a picture of
    // the window then.
    void Fail(const std::string& name, const std::string& why) {
        Keep(window_, name + "-failed");
        FAIL() << name << ": " << why << " (picture " << (kept_ / (name + "-failed.png")).string() << ")";
    }
    // The fields of the page all still hold the text they were confirmed
    // with: a key that went astray fails the page.
    void ConfirmFields(const std::string& picture) {
        const testenv::Picture now = Look();
        for (const Field& field : fields_) {
            if (SameInk(Columns(now, field), field.ink)) continue;
            Keep(window_, picture);
            ADD_FAILURE() << field.name << " changed after it was typed (picture "
                          << (kept_ / (picture + ".png")).string() << ")";
        }
    }
    // Clicks the spot once and waits until the pixels of the area (x, y,
    // width, height) change: a combo box's list opening or its text
    // changing, a check box's mark.
    void ClickAndSee(const std::string& name, int x, int y, int ax, int ay, int width, int height) {
        const auto area = [&](const testenv::Picture& picture) {
            std::vector<uint32_t> pixels;
            for (int py = ay; py < ay + height && py < picture.height; ++py) {
                for (int px = ax; px < ax + width && px < picture.width; ++px) pixels.push_back(picture.At(px, py));
            }
            return pixels;
        };
        const std::vector<uint32_t> before = area(Look());
        Click(x, y);
        if (!Until([&] { return area(Look()) != before; }, 10000, 100)) {
            return Fail(name, "the click at " + std::to_string(x) + ", " + std::to_string(y) + " changed nothing");
        }
    }
    // The message box (360 x 180 at (220, 210)) shows with a title and a
    // text: its title bar and its text area hold light letters.
    bool BoxSays() {
        const testenv::Picture picture = Look();
        if (picture.width < 580 || picture.height < 390) return false;
        const auto light = [&](int x, int y, int width, int height) {
            int count = 0;
            for (int py = y; py < y + height; ++py) {
                for (int px = x; px < x + width; ++px) {
                    const uint32_t c = picture.At(px, py);
                    count += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
                }
            }
            return count;
        };
        // The box's own background beside its icon, then its letters.
        return testenv::Close(picture.At(220 + 10, 210 + 110), 0xFF364268u, 8) &&
               light(220, 210, 360, 32) > 20 && light(220 + 80, 210 + 48, 264, 76) > 20;
    }
    // The download strip's title (480 x 30 at (160, 462)) in a picture.
    static std::vector<uint32_t> StripTitle(const testenv::Picture& picture) {
        std::vector<uint32_t> pixels;
        for (int y = 462; y < 492 && y < picture.height; ++y) {
            for (int x = 160; x < 640 && x < picture.width; ++x) pixels.push_back(picture.At(x, y));
        }
        return pixels;
    }
    // Whether the process has ended: gone, or ended and not yet collected.
    static bool HasEnded(pid_t pid) {
        const std::string stat = testenv::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
    }
    // No child of the program has ended without being collected.
    static bool NoZombieChildOf(pid_t parent) {
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string stat = testenv::ReadFile(entry.path().string() + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 4 >= stat.size()) continue;
            const char state = stat[close + 2];
            const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
            if (ppid == parent && state == 'Z') return false;
        }
        return true;
    }
    // The desktop's opener of the programs started from now on: it fetches
    // the page it is given into "terms.html", as a browser would, and ends
    // with 3, as xdg-open does when no browser can show it.
    void DesktopWithoutABrowser() {
        fs::create_directories("desktop");
        testenv::WriteFile("desktop/xdg-open", "#!/bin/sh\ncurl -fsS --cacert \"$SSL_CERT_FILE\" -o " + Dir() +
                                                  "/terms.html \"$1\"\nexit 3\n");
        fs::permissions("desktop/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        path_ = path ? path : "";
        setenv("PATH", (Dir() + "/desktop:" + path_).c_str(), 1);
    }
    void TearDown() override {
        if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
        RoadTest::TearDown();
    }
    static void Pause(int ms) {
        Until([] { return false; }, ms, ms);
    }
    // Opens "TARV_Casino" in the run's folder of named objects, as a running
    // client would: the updater waits while it exists.
    static std::unique_ptr<platform::Mutex> ActAsRunningClient() {
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        const std::string saved = before ? before : "";
        setenv("XDG_RUNTIME_DIR", fs::absolute("run").c_str(), 1);
        std::unique_ptr<platform::Mutex> client = platform::Mutex::Create("TARV_Casino");
        if (before) {
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        return client;
    }
    // The installation's casino makes the key code mandatory.
    static void AskForAKeyCode() {
        std::string config = Installed("xrs/config_common_main.xrs");
        const size_t mandatory = config.find(" KEYCODE_MANDATORY = FALSE");
        ASSERT_NE(mandatory, std::string::npos);
        config.replace(mandatory, 26, " KEYCODE_MANDATORY = TRUE");
        testenv::WriteFile("casino/xrs/config_common_main.xrs", config);
    }
    // A page of 480 x 300 at (160, 150): its Next button.
    void Next() { Click(160 + 405, 150 + 271); }
    // Waits for the page's sign (a line of the log, or a test of its own),
    // lets it draw and keeps its picture.
    void Page(const std::string& name, const std::string& logged) {
        Page(name, [&] { return Logged(logged); });
    }
    void Page(const std::string& name, const std::function<bool()>& shown) {
        fields_.clear();
        ASSERT_TRUE(Until(shown)) << name << ": " << installer_->Output();
        Pause(1000);
        Keep(window_, name);
    }

    std::unique_ptr<Program> installer_;
    std::string window_;
    // The text fields of the page shown.
    std::vector<Field> fields_;
    // The test's own search path, as it was before DesktopWithoutABrowser.
    std::string path_;
};

TEST_F(InstallerRoad, InstallsThePackageFromTheMirrorAndRegistersANewPlayer) {
    const std::string keyCode = MakeKeyCode("WHEEL");
    char* visitor = nullptr;
    char* campaign = nullptr;
    ASSERT_EQ(ValidCampaignCode2(keyCode.c_str(), "DEMO", visitor, campaign, false), 1) << keyCode;

    // The desktop entry of the bootstrap's older long name, in the log of
    // the installation.
    const std::string entries = Dir() + "/home/.local/share/applications/";
    platform::ShellLink entry;
    entry.target = Dir() + "/casino/casino";
    entry.workingFolder = Dir() + "/casino";
    fs::create_directories(entries + "Tarv Casino Classic");
    ASSERT_TRUE(platform::SaveShellLink(entries + "Tarv Casino Classic/Tarv Casino Classic.lnk", entry));
    testenv::WriteFile("casino/INSTALL.LOG", "Shell Link: " + entries + "Tarv Casino Classic/Tarv Casino Classic.lnk\r\n");

    // The casino asks for a key code on a page of its own.
    ASSERT_NO_FATAL_FAILURE(AskForAKeyCode());
    ASSERT_NO_FATAL_FAILURE(DesktopWithoutABrowser());

    installer_ = Start("setupwiz");
    ASSERT_TRUE(Until([&] { return !(window_ = WindowOf(*installer_)).empty(); })) << installer_->Output();
    // The file map of release 1 came from fakecasino.
    ASSERT_TRUE(Until([] { return fs::exists("casino/srvmap.lst"); })) << installer_->Output();
    EXPECT_EQ(Installed("srvmap.lst"), testenv::ReadFile(ReleaseOf("mirror", "r1") + "/srvmap.lst"));

    ASSERT_NO_FATAL_FAILURE(Page("1-language", "common.connection - INFO Allowed to login"));
    const std::vector<uint32_t> downloading = StripTitle(Look());
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("2-keycode", "installer.languageselectionview - INFO NEXT"));
    ASSERT_NO_FATAL_FAILURE(AddField("keycode", 160 + 60, 150 + 116));
    ASSERT_NO_FATAL_FAILURE(Type("keycode", keyCode));
    Next();
    ASSERT_NO_FATAL_FAILURE(
        Page("3-gamepackage", [&] { return Installed("cam.cas").find(keyCode) == 0; }));
    Click(160 + 20 + 10 + 8, 150 + 50 + 50 + 9);  // the wheel's package
    Next();
    // The download, then the account question.
    ASSERT_TRUE(Until([] { return Logged("Package 'Wheel' was added to download task"); }))
        << installer_->Output();
    ASSERT_NO_FATAL_FAILURE(Page("4-account", "WaitingForFileValidation(): Validation successful"));
    Click(160 + 20 + 10 + 8, 150 + 60 + 10 + 9);  // "I am new here"
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("5-newplayer", "installer.existingplayerview - INFO NEXT"));
    ASSERT_NO_FATAL_FAILURE(TypeNewPlayer("roadrunner", "Wheel2Spin"));
    ASSERT_NO_FATAL_FAILURE(ConfirmFields("5-newplayer-check"));
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("6-form", "installer.newplayerview - INFO NEXT"));
    // The form: 720 x 440 at (40, 10).
    const int fx = 40, fy = 10;
    for (const auto& [name, x, y] : {std::tuple<const char*, int, int>{"first-name", 245, 61},
                                     {"last-name", 245, 121},
                                     {"year", 307, 151},
                                     {"address", 245, 211},
                                     {"town", 245, 301},
                                     {"zip-code", 245, 331},
                                     {"phone", 595, 91},
                                     {"e-mail", 595, 121},
                                     {"nickname", 595, 199}}) {
        ASSERT_NO_FATAL_FAILURE(AddField(name, fx + x, fy + y));
    }
    ASSERT_NO_FATAL_FAILURE(Type("first-name", "Rhoda"));
    ASSERT_NO_FATAL_FAILURE(Type("last-name", "Runner"));
    // A combo box opens its list with the button at its right end; the
    // items below it are as high as the box. Each click shows: the list
    // opens, then the box shows the item.
    auto choose = [&](const std::string& name, int x, int y, int width, int item) {
        ASSERT_NO_FATAL_FAILURE(ClickAndSee(name + "-list", fx + x + width - 9, fy + y + 11, fx + x, fy + y + 22,
                                            width, 22 * 3));
        ASSERT_NO_FATAL_FAILURE(ClickAndSee(name, fx + x + 20, fy + y + 22 + 22 * item + 11, fx + x, fy + y,
                                            width - 20, 22));
    };
    ASSERT_NO_FATAL_FAILURE(choose("day", 140, 140, 56, 4));     // born on the 5th
    ASSERT_NO_FATAL_FAILURE(choose("month", 202, 140, 56, 2));   // of March
    ASSERT_NO_FATAL_FAILURE(Type("year", "1980"));
    ASSERT_NO_FATAL_FAILURE(Type("address", "1 Loop Road"));
    ASSERT_NO_FATAL_FAILURE(Type("town", "Localhost"));
    ASSERT_NO_FATAL_FAILURE(Type("zip-code", "12345"));
    ASSERT_NO_FATAL_FAILURE(choose("country", 490, 50, 210, 1));  // the second country
    ASSERT_NO_FATAL_FAILURE(Type("phone", "+46 8 123 456"));
    ASSERT_NO_FATAL_FAILURE(Type("e-mail", "rhoda@example.org"));
    ASSERT_NO_FATAL_FAILURE(Type("nickname", "Rhoda"));
    // The terms: "Read" hands their address (a page of the mirror) to the
    // desktop's opener. This desktop has no browser: its opener fetches the
    // page as a browser would and ends with 3, as xdg-open does when nothing
    // can show it. The installer says so in a box, and collects the opener.
    Click(fx + 665, fy + 348);
    ASSERT_TRUE(Until([] { return Logged("No browser showed 'https://127.0.0.1:"); })) << Installed("logs/log.txt");
    if (!Until([&] { return BoxSays(); }, 20000, 200)) return Fail("6-form-terms", "no box says why");
    Keep(window_, "6-form-terms");
    EXPECT_TRUE(Until([&] { return NoZombieChildOf(installer_->Pid()); }, 5000, 100))
        << "the ended opener was not collected";
    EXPECT_EQ(testenv::ReadFile("terms.html"),
              testenv::ReadFile(std::string(CASINO_SOURCE_DIR) + "/demo/packer/license.html"));
    Click(220 + 180, 210 + 151);  // the box's OK
    if (!Until([&] { return !BoxSays(); }, 10000, 100)) return Fail("6-form-terms-ok", "the box stayed");
    // The terms accepted: the box shows its mark.
    ASSERT_NO_FATAL_FAILURE(ClickAndSee("terms", fx + 378, fy + 348, fx + 378 - 6, fy + 348 - 6, 12, 12));
    ASSERT_NO_FATAL_FAILURE(ConfirmFields("6-form-check"));
    Keep(window_, "6-form-filled");
    Click(fx + 645, fy + 411);  // create
    ASSERT_NO_FATAL_FAILURE(Page("7-registered", [] {
        return testenv::ReadFile("requests.log").find(" APPMODUser.Create ") != std::string::npos;
    }));
    Next();
    // The finish page takes its button once the package is unpacked and
    // validated, which on a slow machine comes after the registration.
    ASSERT_NO_FATAL_FAILURE(Page("8-finish", [] {
        const std::string log = Installed("logs/log.txt");
        const size_t unpacked = log.rfind("Ticker() Finished unpacking");
        const size_t validated = log.rfind("WaitingForFileValidation(): Validation successful");
        return log.find("installer.registrationcompleteview - INFO NEXT") != std::string::npos &&
               unpacked != std::string::npos && validated != std::string::npos && validated > unpacked;
    }));
    // The strip's title no longer says that the games are downloading.
    EXPECT_TRUE(Until([&] { return StripTitle(Look()) != downloading; }, 10000, 200)) << "the strip's title stayed";
    // The installer's end starts the updater, which puts the pending files
    // in place two seconds later; until the checks below have seen them
    // waiting, the test holds the updater back as a running client does.
    std::unique_ptr<platform::Mutex> client = ActAsRunningClient();
    ASSERT_TRUE(client);
    Click(160 + 405, 150 + 271);
    ASSERT_TRUE(Until([] { return Logged("installer.finishview - INFO FINISH"); })) << installer_->Output();
    int code = -1;
    ASSERT_TRUE(Until([&] { return (code = installer_->Ended()) != -1; })) << installer_->Output();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(Logged("installer.finishview - INFO FINISH"));

    // fakecasino registered the player; its log holds no password.
    const std::string requests = testenv::ReadFile("requests.log");
    EXPECT_NE(requests.find(" APPMODUser.Create "), std::string::npos) << requests;
    EXPECT_NE(requests.find("<Login>roadrunner</Login>"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("Wheel2Spin"), std::string::npos);

    // The mirror served the package's archive and the main module's files
    // that the bootstrap lacks; the language's files came with the
    // bootstrap, so its module was found installed.
    mirror_->Stop();
    const std::string access = mirror_->AccessLog();
    for (const char* file : {"modules/Wheel.wpk", "casino.wpk", "patchrun.wpk", "xrs/string_customer.xrs.wpk"}) {
        EXPECT_EQ(testenv::Count(access, std::string("200 \"GET /filemap/r1/") + file + " HTTP/1.1\""), 1u)
            << file << "\n" << access;
    }
    EXPECT_EQ(access.find("Lang_en"), std::string::npos) << access;
    EXPECT_EQ(testenv::Count(access, "200 \"GET /license.html HTTP/1.1\""), 1u) << access;

    // Every file of the package's modules is installed as the server map
    // lists it; held files that were fetched wait under their pending
    // names, so the main module stays dirty until the updater puts them in
    // place.
    CFVModuleHandler map;
    ASSERT_TRUE(ReadModuleList("casino/srvmap.lst", map));
    ModStatusTable statuses;
    ASSERT_TRUE(ReadModStatusFile("casino/modstatus.lst", statuses));
    for (const auto& [module, status] : ModStatusTable{{"Installer", 1}, {"Lang_en", 1}, {"Main", 2}, {"Wheel", 1}}) {
        EXPECT_EQ(statuses[module], status) << module;
    }
    for (const char* module : {"Main", "Installer", "Lang_en", "Wheel"}) {
        ASSERT_EQ(map.FindModule(module), 1) << module;
        for (long more = map.NormalFile_First(); more && map.NormalFile_Exists(); more = map.NormalFile_Next()) {
            map.NormalFile_Fetch();
            std::string name = map.NormalFile_GetNormalName();
            std::string pending;
            long fullRestart = 0;
            if (map.DoRestartFileExists(name.c_str(), pending, fullRestart) && fs::exists("casino/" + pending)) {
                name = pending;
            }
            const std::string path = "casino/" + name;
            unsigned long crc = 0;
            EXPECT_TRUE(xCalcFileCrc(path.c_str(), crc)) << path;
            EXPECT_EQ(crc, map.NormalFile_GetNormalCRC()) << path;
            EXPECT_EQ(static_cast<unsigned long>(fs::file_size(path)), map.NormalFile_GetNormalFileSize()) << path;
        }
    }
    EXPECT_EQ(Installed("xrs/string_customer.xrs_"),
              testenv::ReadFile(std::string(CASINO_SOURCE_DIR) + "/demo/packer/strings/string_customer.xrs"));
    EXPECT_NE(Installed("xrs/string_customer.xrs").find("Tarv Casino Classic"), std::string::npos);
    client.reset();

    // The updater, started with the restart of the client, says so in its
    // box, applies the pending files, renames the desktop entry for the new
    // long name and starts the lobby host "casino" with its own command
    // line, which the host ignores: it checks the installation with the
    // casino's file map (the installer left srvmap.lst): nothing to fetch;
    // then, as the installation remembers the player just registered, it
    // logs him in at the casino and plays online.
    ASSERT_NO_FATAL_FAILURE(ConfirmRestart("setupwiz.out", "9-updater", [] { return LatestHost() != 0; }));
    ASSERT_TRUE(Until([] { return LatestHost() != 0; })) << testenv::ReadFile("setupwiz.out");
    const pid_t host = LatestHost();
    EXPECT_EQ(Arguments(host), "updateconf=restart=1,restart_app=casino.exe");
    EXPECT_FALSE(fs::exists("casino/casino_"));
    EXPECT_FALSE(fs::exists("casino/xrs/string_customer.xrs_"));
    EXPECT_EQ(Installed("xrs/string_customer.xrs"),
              testenv::ReadFile(std::string(CASINO_SOURCE_DIR) + "/demo/packer/strings/string_customer.xrs"));
    EXPECT_TRUE(fs::exists(entries + "Tarv Demo Casino/Tarv Demo Casino.desktop"));
    EXPECT_FALSE(fs::exists(entries + "Tarv Casino Classic"));
    EXPECT_NE(Installed("INSTALL.LOG").find("Shell Link: " + entries + "Tarv Demo Casino/Tarv Demo Casino.lnk"),
              std::string::npos)
        << Installed("INSTALL.LOG");
    // The module statuses below are those of the host's finished check.
    EXPECT_TRUE(Until([] { return Logged("Update: the installed modules are checked; none in use"); }))
        << Installed("logs/log.txt");
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host, "10-lobby"));
    const std::string log = Installed("logs/log.txt");
    EXPECT_NE(log.find("Update: the file map came; the installed modules are checked"), std::string::npos) << log;
    EXPECT_EQ(log.find("Update: files in use were updated"), std::string::npos) << log;
    EXPECT_NE(log.find("Player.Login.Success"), std::string::npos) << log;
    EXPECT_NE(log.find("Main: online play at the casino"), std::string::npos) << log;
    EXPECT_NE(log.find("logging in at the casino as the remembered player (roadrunner)"), std::string::npos) << log;
    EXPECT_NE(log.find("LobbyViews: the balance shows (Balance of "), std::string::npos) << log;
    EXPECT_EQ(log.find("ParseArguments: unknown argument"), std::string::npos) << log;
    // Once the updater has put the held files in place and the host has
    // checked the installation, every module of the package is current. The
    // host saves the statuses as it ends, after its last line.
    EXPECT_TRUE(Until([&] { return HasEnded(host); })) << "the host (process " << host << ") did not end";
    ModStatusTable checked;
    ASSERT_TRUE(ReadModStatusFile("casino/modstatus.lst", checked));
    for (const char* module : {"Main", "Installer", "Lang_en", "Wheel"}) {
        EXPECT_EQ(checked[module], 1) << module << "\n" << Installed("modstatus.lst");
    }
}

// A player whose account another installation registered installs the
// casino afresh. The account question shows "I am new here" chosen; he
// chooses his account, and the installer ends on its final page. The lobby
// host then asks for his account in its log-in dialog: a wrong password is
// refused in words, and he plays for practice instead (the wheel's table
// opens and closes). Started again, it
// asks again: a wrong password, then the right one logs him in at the
// casino, and the account is remembered sealed (no password in the clear in
// the installation or the home folder), so the next start logs in with it
// without asking. One click or key per action, each awaited; pictures of
// every step, and of the window where an awaited step did not come.
TEST_F(InstallerRoad, AFreshInstallationLogsInWithTheAccountOfAnotherOne) {
    const std::string player = "roadrunner", password = "Wheel2Spin";
    ASSERT_NO_FATAL_FAILURE(Register(player, password));
    const auto green = [&](int x, int y) { return (Look().At(x, y) & 0xFFFFFFu) == 0x289650u; };
    // One click at (x, y) of the window, then the sign it was taken.
    const auto clickThen = [&](const std::string& window, int x, int y, const std::string& picture,
                               const std::function<bool()>& taken) {
        EXPECT_EQ(Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)), "");
        EXPECT_EQ(Xdotool("click 1"), "");
        if (Until(taken)) return true;
        Keep(window, "failed-" + picture);
        ADD_FAILURE() << picture << ": the click at " << x << ", " << y << " was not taken (picture failed-"
                      << picture << ".png)\n"
                      << Installed("logs/log.txt");
        return false;
    };
    // Keys typed once into the window, then the sign they were taken.
    const auto keysThen = [&](const std::string& window, const std::string& keys, const std::string& picture,
                              const std::function<bool()>& taken) {
        EXPECT_EQ(Xdotool(keys), "");
        if (Until(taken)) return true;
        Keep(window, "failed-" + picture);
        ADD_FAILURE() << picture << ": \"" << keys << "\" was not taken (picture failed-" << picture << ".png)\n"
                      << Installed("logs/log.txt");
        return false;
    };
    const auto type = [&](const std::string& keys) { EXPECT_EQ(Xdotool(keys), "") << keys; };
    const auto loggedMore = [&](const std::string& text) {
        const size_t before = testenv::Count(Installed("logs/log.txt"), text);
        return [text, before] { return testenv::Count(Installed("logs/log.txt"), text) > before; };
    };

    installer_ = Start("setupwiz");
    ASSERT_TRUE(Until([&] { return !(window_ = WindowOf(*installer_)).empty(); })) << installer_->Output();
    ASSERT_NO_FATAL_FAILURE(Page("1-language", "common.connection - INFO Allowed to login"));
    // The demo casino asks for no key code: the packages, the first (every
    // game) chosen.
    ASSERT_TRUE(clickThen(window_, 160 + 405, 150 + 271, "2-gamepackage", [&] {
        return Logged("installer.languageselectionview - INFO NEXT") && green(198, 232);
    }));
    ASSERT_NO_FATAL_FAILURE(Page("2-gamepackage", [] { return true; }));
    ASSERT_TRUE(clickThen(window_, 160 + 405, 150 + 271, "3-account",
                          [] { return Logged("was added to download task"); }));
    // The account question: "I am new here" (its first radio button)
    // chosen; one click chooses the account.
    ASSERT_NO_FATAL_FAILURE(Page("3-account", [&] { return green(198, 228); }));
    EXPECT_FALSE(green(198, 258)) << "\"I already have an account\" chosen";
    ASSERT_TRUE(clickThen(window_, 160 + 20 + 10 + 8, 150 + 60 + 40 + 9, "3-account-existing",
                          [&] { return green(198, 258) && !green(198, 228); }));
    Keep(window_, "3-account-existing");
    ASSERT_TRUE(clickThen(window_, 160 + 405, 150 + 271, "4-finish",
                          [] { return Logged("installer.existingplayerview - INFO NEXT"); }));
    // Straight to the final page, which takes its button once the package
    // is unpacked and validated.
    ASSERT_NO_FATAL_FAILURE(Page("4-finish", [] {
        const std::string log = Installed("logs/log.txt");
        const size_t unpacked = log.rfind("Ticker() Finished unpacking");
        const size_t validated = log.rfind("WaitingForFileValidation(): Validation successful");
        return unpacked != std::string::npos && validated != std::string::npos && validated > unpacked;
    }));
    EXPECT_FALSE(Logged("installer.newplayerview")) << "the new player's page showed";
    ASSERT_TRUE(clickThen(window_, 160 + 405, 150 + 271, "4-finish",
                          [] { return Logged("installer.finishview - INFO FINISH"); }));
    EXPECT_EQ(testenv::Count(testenv::ReadFile("requests.log"), " APPMODUser.Create "), 1u)
        << "the installer registered another player";

    // The updater starts the host, which asks for the account.
    ASSERT_NO_FATAL_FAILURE(ConfirmRestart("setupwiz.out", "5-updater", [] { return LatestHost() != 0; }));
    ASSERT_TRUE(Until([] { return Logged("LoginDialog: the log-in dialog shows"); })) << Installed("logs/log.txt");
    EXPECT_TRUE(Logged("Main: the player is asked for his casino account"));
    // The host's window, with the keys.
    std::string host;
    const auto hostWindow = [&] {
        const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(LatestHost()));
        host = found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
        return !host.empty();
    };
    ASSERT_TRUE(Until(hostWindow)) << Installed("logs/log.txt");
    Pause(500);
    Keep(host, "6-login");
    EXPECT_TRUE(hosttest::LoginOverLobby(Look(host))) << "6-login.png";
    ASSERT_EQ(Xdotool("windowfocus " + host), "");
    // A wrong password: the refusal in words; Escape plays for practice.
    const std::string refused = "LoginDialog: the log-in dialog shows (Wrong user name or password.)";
    type("type --delay 30 " + player);
    type("key Tab");
    type("type --delay 30 Wheel2Spun");
    ASSERT_TRUE(keysThen(host, "key Return", "7-refused", loggedMore(refused)));
    EXPECT_TRUE(Logged("LoginDialog: logging in as (" + player + ")"));
    Pause(500);
    Keep(host, "7-refused");
    EXPECT_TRUE(hosttest::LoginOverLobby(Look(host))) << "7-refused.png: the dialog moved or the lobby went";
    ASSERT_TRUE(keysThen(host, "key Escape", "8-practice",
                         loggedMore("LobbyViews: the balance shows (Practice money: $1,000.00)")));
    Pause(500);
    Keep(host, "8-practice");
    // The practice table opens (Return) and, once it shows, closes (Escape).
    const auto tableShows = [&] {
        const testenv::Picture picture = Look(host);
        return picture.width > 400 && picture.height > 400 && (picture.At(400, 400) & 0xFFFFFFu) == 0x145A28u;
    };
    const auto started = loggedMore("GameExecuter.GameStarted");
    ASSERT_TRUE(keysThen(host, "key Return", "8-practice-table", [&] { return started() && tableShows(); }));
    ASSERT_TRUE(keysThen(host, "key Escape", "8-practice-table-left", loggedMore("GameExecuter.GameExited")));
    // Leaving by the keys: Escape asks; Return stays there, so Tab to Yes,
    // then Return.
    const auto leave = [&](const std::string& picture) {
        const auto ended = loggedMore("the casino host ends (exit code 0)");
        ASSERT_TRUE(keysThen(host, "key Escape", picture + "-exit", loggedMore("LobbyViews: the exit question shows")));
        type("key Tab");
        ASSERT_TRUE(keysThen(host, "key Return", picture + "-left", ended));
    };
    ASSERT_NO_FATAL_FAILURE(leave("8-practice"));
    EXPECT_TRUE(Logged("Lobby.ChoosePlay: practice play in place of the casino"));

    // Started again: asked again (the window comes with the dialog, its
    // first picture); a wrong password, then his own.
    const auto askedAgain = loggedMore("LoginDialog: the log-in dialog shows");
    auto second = Start("casino");
    ASSERT_TRUE(Until([&] { return LatestHost() == second->Pid() && hostWindow(); })) << Installed("logs/log.txt");
    ASSERT_TRUE(Until(askedAgain)) << Installed("logs/log.txt");
    ASSERT_TRUE(Until(hostWindow));
    ASSERT_EQ(Xdotool("windowfocus " + host), "");
    type("type --delay 30 " + player);
    type("key Tab");
    type("type --delay 30 Wheel2Spun");
    ASSERT_TRUE(keysThen(host, "key Return", "9-refused", loggedMore(refused)));
    // The name stays; the keys are in the emptied password.
    type("type --delay 30 " + password);
    ASSERT_TRUE(keysThen(host, "key Return", "10-logged-in",
                         loggedMore("LobbyViews: the balance shows (Balance of " + player + ": $1,000.00)")));
    EXPECT_TRUE(Logged("LoginDialog: the player is logged in"));
    EXPECT_TRUE(Logged("OnLoggedIn(): this computer remembers the account (" + player + ")"));
    Pause(500);
    Keep(host, "10-logged-in");
    ASSERT_NO_FATAL_FAILURE(leave("10-logged-in"));
    // The password is kept sealed: in the clear nowhere.
    for (const char* folder : {"casino", "home"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(testenv::ReadFile(entry.path().string()).find(password), std::string::npos) << entry.path();
            }
        }
    }

    // The next start logs in with the remembered account, not asking.
    const size_t mark = Installed("logs/log.txt").size();
    auto third = Start("casino");
    ASSERT_TRUE(Until([&] {
        return Installed("logs/log.txt")
                   .substr(mark)
                   .find("LobbyViews: the balance shows (Balance of " + player + ": $1,000.00)") != std::string::npos;
    })) << Installed("logs/log.txt").substr(mark);
    const std::string log = Installed("logs/log.txt").substr(mark);
    EXPECT_NE(log.find("logging in at the casino as the remembered player (" + player + ")"), std::string::npos) << log;
    EXPECT_EQ(log.find("LoginDialog: the log-in dialog shows"), std::string::npos) << log;
    ASSERT_TRUE(Until(hostWindow));
    Keep(host, "11-remembered");
    ASSERT_EQ(Xdotool("windowfocus " + host), "");
    ASSERT_NO_FATAL_FAILURE(leave("11-remembered"));
}

// A mirror that serves slowly: the download outlasts the pages after it.
class SlowMirrorRoad : public InstallerRoad {
protected:
    std::string MirrorSettings() const override { return "    limit_rate 4k;\n"; }
    // The download strip's bar (452 x 24 at (174, 496)) in a picture of the
    // window: its pixels in the bar's colour.
    int BarPixels(const std::string& name) {
        Keep(window_, name);
        testenv::Picture picture;
        EXPECT_TRUE(testenv::ReadPng((kept_ / (name + ".png")).string(), picture)) << name;
        int count = 0;
        for (int y = 496; y < 520 && y < picture.height; ++y) {
            for (int x = 174; x < 626 && x < picture.width; ++x) count += picture.At(x, y) == 0xFF2E6BD6u;
        }
        return count;
    }
};

// The download outlasts the account question and the new player's page: the
// bar grows below the question, and a user name that another player has
// is called taken (the back office's texts of its codes come with the
// installer, not with the download).
TEST_F(SlowMirrorRoad, TheDownloadBarMovesAndATakenNameIsCalledTakenWhileTheDownloadRuns) {
    ASSERT_NO_FATAL_FAILURE(AskForAKeyCode());
    // Another player of the casino has the name.
    ASSERT_NO_FATAL_FAILURE(Register("roadrunner", "Taken2Spin"));
    installer_ = Start("setupwiz");
    ASSERT_TRUE(Until([&] { return !(window_ = WindowOf(*installer_)).empty(); })) << installer_->Output();
    ASSERT_NO_FATAL_FAILURE(Page("1-language", "common.connection - INFO Allowed to login"));
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("2-keycode", "installer.languageselectionview - INFO NEXT"));
    ASSERT_NO_FATAL_FAILURE(AddField("keycode", 160 + 60, 150 + 116));
    ASSERT_NO_FATAL_FAILURE(Type("keycode", MakeKeyCode("WHEEL")));
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("3-gamepackage", [] { return Installed("cam.cas").find("C3DEZ") == 0; }));
    Next();
    ASSERT_TRUE(Until([] { return Logged("was added to download task"); })) << installer_->Output();
    // The account question shows; the bar below it grows.
    Pause(2000);
    const int before = BarPixels("4-account-downloading");
    ASSERT_FALSE(Logged("Ticker() Finished unpacking")) << "the mirror was not slow";
    int after = before;
    ASSERT_TRUE(Until([&] { return (after = BarPixels("4-account-later")) > before; }, 60000, 2000))
        << "the bar stayed at " << before << " pixels";
    EXPECT_FALSE(Logged("installer.existingplayerview - INFO NEXT")) << "the account question went";

    Click(160 + 20 + 10 + 8, 150 + 60 + 10 + 9);  // "I am new here"
    Next();
    ASSERT_NO_FATAL_FAILURE(Page("5-newplayer", "installer.existingplayerview - INFO NEXT"));
    ASSERT_NO_FATAL_FAILURE(TypeNewPlayer("roadrunner", "Wheel2Spin"));
    // Return, the keys in the password's second field, asks the casino.
    EXPECT_EQ(Xdotool("key Return"), "");
    ASSERT_TRUE(Until([] { return Logged("installer.newplayerview - INFO OnUsernameCheckFailed: "); }))
        << Installed("logs/log.txt");
    if (!Until([&] { return BoxSays(); }, 20000, 200)) return Fail("6-name-taken", "no box says why");
    Keep(window_, "6-name-taken");
    EXPECT_TRUE(Logged("OnUsernameCheckFailed: 24101: The user name roadrunner is taken. How about roadrunner"))
        << Installed("logs/log.txt");
    EXPECT_FALSE(Logged("Ticker() Finished unpacking")) << "the download had ended";

    // Return closes the box; the key typed next mends the user name, and
    // the passwords stay as they were.
    EXPECT_EQ(Xdotool("key Return"), "");
    if (!Until([&] { return !BoxSays(); }, 20000, 200)) return Fail("7-name-box-closed", "Return left the box");
    EXPECT_EQ(Xdotool("type --delay 15 2"), "");
    Field* user = FieldNamed("user");
    ASSERT_NE(user, nullptr);
    if (!Until([&] { return !SameInk(Columns(Look(), *user), user->ink); }, 20000, 100)) {
        return Fail("7-name-mended", "the key typed after the box did not reach the user name");
    }
    user->ink = Columns(Look(), *user);
    ConfirmFields("7-name-mended-failed");
    Keep(window_, "7-name-mended");
}

}  // namespace

namespace {

// The casino's file map cut in half: the language's entries are in the
// lost half, so once the language is chosen the installer finds no texts
// of its own. The box that tells of the failure still has a title and a
// text.
class CutMapRoad : public InstallerRoad {
protected:
    // Release "cut": release 1's server map cut in half (at a line's end),
    // packed as the file-map answer carries it.
    static std::string PublishCutMap() {
        const std::string whole = testenv::ReadFile(ReleaseOf("mirror", "r1") + "/srvmap.lst");
        std::string half = whole.substr(0, whole.size() / 2);
        half.resize(half.rfind('\n') + 1);
        const std::string folder = ReleaseOf("mirror", "cut");
        fs::create_directories(folder);
        testenv::WriteFile(folder + "/srvmap.lst", half);
        LZSS coder;
        unsigned long size = half.size();
        unsigned char* packed = coder.CompressBuffer(reinterpret_cast<const unsigned char*>(half.data()), size);
        EXPECT_NE(packed, nullptr);
        if (packed) testenv::WriteFile(folder + "/srvmap.lst.lzss", std::string(reinterpret_cast<char*>(packed), size));
        xFreeMem(packed);
        testenv::WriteFile("control", "cut\n");
        return half;
    }
};

TEST_F(CutMapRoad, TheErrorBoxStillSaysWhatHappened) {
    const std::string half = PublishCutMap();
    ASSERT_EQ(half.find("language/_en/xrs/string_gui.xrs"), std::string::npos);
    installer_ = Start("setupwiz");
    ASSERT_TRUE(Until([&] { return !(window_ = WindowOf(*installer_)).empty(); })) << installer_->Output();
    ASSERT_TRUE(Until([&] { return Installed("srvmap.lst") == half; })) << installer_->Output();
    ASSERT_NO_FATAL_FAILURE(Page("1-language", "common.connection - INFO Allowed to login"));
    Next();
    // The packages have lost their names with the texts; the first is
    // chosen. The map has lost its download site too, so the download
    // fails and the box says so.
    ASSERT_NO_FATAL_FAILURE(Page("2-gamepackage", "installer.languageselectionview - INFO NEXT"));
    EXPECT_TRUE(Logged("installer.installerpresentation - WARN Init: Failed to load (xrs/string_gui.xrs)"));
    Next();
    if (!Until([&] { return BoxSays(); }, kWaitMs, 200)) return Fail("3-download-error", "no box says what happened");
    Keep(window_, "3-download-error");
}

}  // namespace
