/*
 * Carries the lobby from start to end. Construction loads the flow engines and subscribes the
 * handlers, Init loads the language's strings, and two message handlers then bring up the
 * singletons, each half answering with a message. Control comes in two ways: through the caller's
 * Tick, once a frame, and through the messages delivered between ticks. The handlers leave flags
 * for later calls: the view flags decide what a wish to quit closes, and quitRequested makes Tick
 * return false. Exit takes the singletons down and must run before the process ends.
 */
#include "lobbyrun/business/casinobusiness.h"

#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/render/render.h"
#include "basekit/resources/charconvert.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/chat/playerchat.h"
#include "lobbykit/business/downloads/downloader.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/games/freegames.h"
#include "lobbykit/business/messages/membernotebusiness.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/config/settings.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/external/externalmessages.h"
#include "lobbykit/format/currencyisoxrs.h"
#include "lobbykit/sound/soundplayer.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/flow/conditionhandler.h"
#include "lobbyrun/flow/statehandler.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"
#include "lobbyrun/tasks/taskfactory.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "lobbyrun/tasks/taskhandler.h"
#include "lobbyrun/tasks/urldispatcher.h"
#include "platform/window.h"

namespace lobbyrun {
namespace {

ZR_MODULE_LOG(Logger, "lobbyrun.casinobusiness")

constexpr const char* kRequiredStringFiles[] = {"xrs/string_gui.xrs", "xrs/string_games.xrs",
                                                 "xrs/string_customer.xrs"};
constexpr const char* kLanguageStringFile = "xrs/string_language.xrs";
constexpr const char* kValidInputFile = "xrs/config_common_validinput.xrs";
constexpr const char* kCharConvertFile = "xrs/config_char_convert.xrs";
constexpr const char* kSettingsFile = "xrs/config_casino_settings.xrs";
constexpr const char* kDefaultSettingsFile = "xrs/config_casino_defaultsettings.xrs";
constexpr const char* kSoundDefineFile = "xrs/gui_casino_sounddef.xrs";
constexpr const char* kAppNameKey = "CONST_CONFIG_CASINO_APPNAME";
// A window title holds at most this many characters.
constexpr size_t kMaxTitleCharacters = 1024;

// Queues the message and does not call its handlers, so a handler that publishes runs to its end
// before anyone reacts.
void Publish(const msgcoord::Message& message) { msgcoord::Coordinator::Instance().SendAsync(message); }
void Publish(const char* name) { Publish(msgcoord::Message(name)); }

std::string Resolved(const char* file) { return LanguageHandler::Instance().GetLanguageFilename(file); }

// The text cut after its first kMaxTitleCharacters UTF-8 characters.
std::string TitleOf(const std::string& text) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so a byte of another form starts a
        // character. In C3 A9 (one accented letter), C3 & C0 gives C0 and counts, A9 & C0 gives 80
        // and does not. The cut below falls just before the start byte of character 1025, so no
        // character is split.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++characters > kMaxTitleCharacters) return text.substr(0, i);
    }
    return text;
}

// The player's portal and balance requests for the URL dispatcher.
class PlayerPortalRequests : public URLDispatcher::PortalRequests {
public:
    bool GetURL(const std::string& page) override { return common::Player::Instance().QTSGetURL(page); }
    bool GetSessionURL(const std::string& page) override {
        return common::Player::Instance().QTSGetSessionURL(page);
    }
    bool GetBalanceInfo(long reason, bool quiet) override {
        return common::Player::Instance().QTSGetBalanceInfo(static_cast<int32_t>(reason), quiet);
    }
};

// Must outlive its use by URLDispatcher, which is given the bare address: the constructor sets it
// and the destructor takes it away.
PlayerPortalRequests g_portalRequests;

} // namespace

CasinoBusiness::CasinoBusiness() : cefLibrary(std::make_unique<browser::CefLibrary>()) {
    // The flow engines load before the subscriptions below exist. The initial state's messages are
    // not lost by that: they wait in the queue until the caller's frame delivers them, after
    // construction.
    taskfactory::TaskHandler::Instance().Load();
    condition::ConditionHandler::Instance().Load();
    states::StateHandler::Instance().Load();

    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<CasinoBusiness>>(this);
    subscriptions->Subscribe("CasinoBusiness.Init", &CasinoBusiness::OnInit);
    subscriptions->Subscribe("CasinoBusiness.InitCommon", &CasinoBusiness::OnInitCommon);
    subscriptions->Subscribe("Lobby.Init", &CasinoBusiness::OnLobbyInit);
    subscriptions->Subscribe("TableSelectionView.Open", &CasinoBusiness::OnGameLobbyShow);
    subscriptions->Subscribe("TableSelectionView.Close", &CasinoBusiness::OnGameLobbyHide);
    subscriptions->Subscribe("TournamentView.Show", &CasinoBusiness::OnTournamentLobbyShow);
    subscriptions->Subscribe("TournamentView.Close", &CasinoBusiness::OnTournamentLobbyClose);
    subscriptions->Subscribe("ReturnFromGameView.Show", &CasinoBusiness::OnReturnFromGameShow);
    subscriptions->Subscribe("ReturnFromGameView.Close", &CasinoBusiness::OnReturnFromGameClose);
    subscriptions->Subscribe("Application.ShutDown", &CasinoBusiness::OnApplicationShutDown);
    subscriptions->Subscribe("Application.Restart", &CasinoBusiness::OnApplicationRestart);
    subscriptions->Subscribe("Downloader.ValidatingEnded", &CasinoBusiness::OnDownloaderValidatingEnded);
    subscriptions->Subscribe("UserWantToQuit", &CasinoBusiness::OnUserWantToQuit);
    subscriptions->Subscribe("Duruvi.SaveScreen", &CasinoBusiness::OnRequestSaveScreen);

    using taskfactory::TaskFactory;
    taskfactory::TaskFactoryHandler& factories = taskfactory::TaskFactoryHandler::Instance();
    factories.AddFactory(new TaskFactory<DynamicResourceStrings>("DynamicResourceStrings"));
    factories.AddFactory(new TaskFactory<common::FilemapClient>("FilemapClient"));
    factories.AddFactory(new TaskFactory<URLDispatcher>("URLDispatcher"));
    URLDispatcher::SetPortalRequests(&g_portalRequests);
}

CasinoBusiness::~CasinoBusiness() {
    // Runs in the destructor's body, while both members still exist. Afterwards cefLibrary goes
    // before subscriptions, because it is declared last.
    Exit();
    URLDispatcher::SetPortalRequests(nullptr);
}

bool CasinoBusiness::Init() {
    // The first file that does not load ends Init, and then the files after it, the input filters
    // and the character conversion are not loaded either.
    for (const char* file : kRequiredStringFiles) {
        if (!DynamicResourceStrings::LoadStringFile(Resolved(file))) {
            return Logger().Error("Init: Failed to load (%s)", file);
        }
    }
    if (!DynamicResourceStrings::LoadStringFile(Resolved(kLanguageStringFile))) {
        Logger().Warning("Init: Failed to load (%s)", kLanguageStringFile);
    }
    ValidInput::Instance().LoadConfig(Resolved(kValidInputFile));
    CharacterConvert::Instance().Load(Resolved(kCharConvertFile));
    return true;
}

bool CasinoBusiness::Tick() {
    common::TaskManager::Instance().Update();
    common::Connection::Instance().Tick();
    common::Player::Instance().Tick();
    common::Downloader::Instance().Tick();
    common::FreeGamesBusiness::Instance().Tick();
    common::SoundPlayer::Instance().Tick();
    cefLibrary->DoWork();
    if (!quitRequested) return true;
    // Cleared on reporting, so several requests before one Tick give a single false, and a caller
    // that goes on ticking gets true again. mustRestart is left alone, to be asked after the loop.
    quitRequested = false;
    return false;
}

void CasinoBusiness::Exit() {
    Render::Instance().EnableFlipScreen(false);
    // Ended first, so that no task is left to reach into a singleton that has already exited.
    common::TaskManager::Instance().EndAllTasks();
    // The chat's thread runs inside gloox: it ends before the process can.
    common::PlayerChat::Instance().Exit();
    common::SoundPlayer& sound = common::SoundPlayer::Instance();
    sound.UnloadDefineFile(kSoundDefineFile);
    sound.UnloadDefineFile("");
    sound.Exit();
    common::ExternalMessages::Instance().Exit();
    common::Connection::Instance().Exit();
    common::Player::Instance().Exit();
    common::KeyCode::Instance().Exit();
    common::Downloader::Instance().Exit();
    // Comes last, so a setting changed by one of the Exit calls above would still be saved.
    common::Settings::Instance().Save();
}

// ---- Start-up

void CasinoBusiness::OnInitCommon(const msgcoord::Message::ArgumentList&) {
    // Returns void, so "return fail(...)" leaves the handler at the first failure. One run
    // therefore publishes either Failed or Done, never both, and what was set up before the
    // failure stays as it is.
    auto fail = [](const char* line) {
        Logger().Error("%s", line);
        Publish("CasinoBusiness.InitCommon.Failed");
    };
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    const std::string shortname = config.GetCasinoShortname();
    const std::string registryPath = config.GetRegistryPath();
    const std::string prefix = config.GetCasinoPrefix();
    const std::string languageIso = common::LanguageIsoXrs::Instance().GetLanguageIso();
    const std::string currencyIso = common::CurrencyIsoXrs::Instance().GetCurrencyIso();

    common::Player& player = common::Player::Instance();
    if (!player.Init(currencyIso, languageIso, prefix, registryPath, shortname)) {
        return fail("OnInitCommon: Unable to init player.");
    }
    // Follows player.Init and precedes the sending of the machine info, so a casino that does not
    // remember credentials goes on with empty ones.
    if (!config.UseLoginSavePassword()) player.SetStoredPassword("");
    if (!config.UseLoginSaveUsername()) player.SetStoredUsername("");
    if (!player.SetAppendCasinoShortnameToPin(config.AppendCasinoShortnameToPin())) {
        return fail("OnInitCommon: Unable to set player AppendCasinoNameToPin.");
    }
    if (!player.SetInitialForFunMoney(config.GetInitialForFunMoney())) {
        return fail("OnInitCommon: Unable to set player InitialForFunMoney.");
    }
    if (!player.SendMachineInfoAndProductId()) return fail("OnInitCommon: Unable to SendMachineInfoAndProductId.");
    if (!common::KeyCode::Instance().Init()) return fail("OnInitCommon: Unable to init KeyCode.");

    // Offline, or with member notes switched off, this step is left out and the half still ends in
    // Done. The cast makes the call go through the Task interface's Init, as for the chat below.
    if (common::Connection::Instance().IsOnline() && config.UseMemberNote()) {
        static_cast<common::Task&>(common::MemberNoteBusiness::Instance()).Init();
    }
    static_cast<common::Task&>(common::PlayerChat::Instance()).Init();
    common::FreeGamesBusiness::Instance().Init();
    Publish("CasinoBusiness.InitCommon.Done");
}

void CasinoBusiness::OnInit(const msgcoord::Message::ArgumentList&) {
    auto fail = [](const char* line) {
        Logger().Error("%s", line);
        Publish("CasinoBusiness.Init.Failed");
    };
    // Not fatal: start-up goes on without the web runtime, and OnDownloaderValidatingEnded calls
    // init again later.
    if (!cefLibrary->init()) Logger().Error("OnInit: Failed to init LibCef.");
    common::ExternalMessages::Instance().Init();

    common::SoundPlayer& sound = common::SoundPlayer::Instance();
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    if (!sound.Init()) return fail("OnInit: Failed to init SoundPlayer.");
    if (!common::Settings::Instance().Load(kSettingsFile, kDefaultSettingsFile)) {
        return fail("OnInit: Unable to init Settings.");
    }
    sound.SetMuteWhenLostFocus(config.MuteSoundWhenFocusLost() ? 1 : 0);
    // The definition file is required, unlike the single sounds below, whose failures are only
    // logged.
    if (!sound.LoadDefineFile(kSoundDefineFile)) return fail("OnInit: Failed to load gui sound-def file.");

    // Each pair is a configured path and the name the sound is played under; the first has no name
    // and becomes the background music. An empty path counts as loaded, so a casino can leave out
    // any of the five.
    const std::pair<std::string, const char*> sounds[] = {
        {config.GetLobbyMusicPath(), ""},
        {config.GetLobbyStartPath(), "GUI_LOBBY_START"},
        {config.GetLobbyStartPath2(), "GUI_LOBBY_START2"},
        {config.GetLobbyEndPath(), "GUI_LOBBY_END"},
        {config.GetLobbyEndPath2(), "GUI_LOBBY_END2"},
    };
    // Inside the loop "sound" is the pair and hides the SoundPlayer reference declared above.
    for (const auto& sound : sounds) {
        if (!LoadSound(sound.first, sound.second)) {
            Logger().Error("OnInit() could not load lobby music (%s)", sound.first.c_str());
        }
    }

    const std::string title = ResourceStrings::StringListManager::GetSharedInstance().GetString(kAppNameKey, "");
    if (sglb) platform::SetWindowText(sglb->mainWindow, TitleOf(title));

    // Has to come after the loop, which loads the two start sounds under the names played here.
    PlayStartSound();
    if (!common::TournamentBusiness::Instance().Init()) return fail("OnInit: Failed to init tournament business.");
    // Set only: a flag the program set earlier stays set.
    if (common::InitParams::Instance().presetServers && glb) glb->presetServers = 1;
    if (!common::GameList::Instance().Init(true)) return fail("OnInit: Failed to init game list.");
    if (!common::Downloader::Instance().Init()) return fail("OnInit: Failed to init downloader.");
    // Reached only when all the required steps passed; a failed web runtime or single sound does
    // not hold it back.
    Publish("CasinoBusiness.Init.Done");
}

// ---- Sounds

bool CasinoBusiness::LoadSound(const std::string& path, const std::string& name) {
    if (path.empty()) return true;
    common::SoundPlayer& sound = common::SoundPlayer::Instance();
    // LoadFile takes the name first and the path second, the reverse of this method's own order.
    return name.empty() ? sound.LoadBackgroundMusic(path) : sound.LoadFile(name, path);
}

void CasinoBusiness::PlayStartSound() {
    common::SoundPlayer& sound = common::SoundPlayer::Instance();
    sound.Play("GUI_LOBBY_START", false, false, true);
    sound.Play("GUI_LOBBY_START2", false, false, false);
}

void CasinoBusiness::PlayEndSound() {
    common::SoundPlayer& sound = common::SoundPlayer::Instance();
    // The music stops first so that the end sounds are not played over it.
    sound.Stop("GUI_LOBBY_MUSIC");
    sound.Play("GUI_LOBBY_END", false, false, true);
    sound.Play("GUI_LOBBY_END2", false, false, true);
}

// ---- The lobby's views and the program's end

void CasinoBusiness::OnLobbyInit(const msgcoord::Message::ArgumentList&) { lobbyInitialised = true; }
// This handler and those below keep track of the views by their messages, for OnUserWantToQuit
// alone to read. A flag changes on delivery, so a view whose Close is still queued counts as
// shown.
void CasinoBusiness::OnGameLobbyShow(const msgcoord::Message::ArgumentList&) { gameLobbyShown = true; }
void CasinoBusiness::OnGameLobbyHide(const msgcoord::Message::ArgumentList&) { gameLobbyShown = false; }
void CasinoBusiness::OnTournamentLobbyShow(const msgcoord::Message::ArgumentList&) { tournamentLobbyShown = true; }
void CasinoBusiness::OnTournamentLobbyClose(const msgcoord::Message::ArgumentList&) { tournamentLobbyShown = false; }
void CasinoBusiness::OnReturnFromGameShow(const msgcoord::Message::ArgumentList&) { returnFromGameShown = true; }
void CasinoBusiness::OnReturnFromGameClose(const msgcoord::Message::ArgumentList&) { returnFromGameShown = false; }

void CasinoBusiness::OnApplicationShutDown(const msgcoord::Message::ArgumentList&) {
    Logger().Debug("OnApplicationShutDown(): Shutting down application.");
    PlayEndSound();
    // The loop does not end here: the next Tick still serves everything, the sound player
    // included, before it returns false.
    quitRequested = true;
}

void CasinoBusiness::OnApplicationRestart(const msgcoord::Message::ArgumentList&) {
    Logger().Debug("OnApplicationRestart(): Restarting application.");
    // Unlike a shut-down, a restart plays no end sound. Nothing in this class sets mustRestart
    // back, so it still holds after Tick has cleared quitRequested.
    quitRequested = true;
    mustRestart = true;
}

// A further try once the downloader has finished validating, useful when the call in OnInit
// failed. The outcome is neither logged nor published here.
void CasinoBusiness::OnDownloaderValidatingEnded(const msgcoord::Message::ArgumentList&) { cefLibrary->init(); }

void CasinoBusiness::OnUserWantToQuit(const msgcoord::Message::ArgumentList&) {
    // Returns before xSetUserWantToQuit(0), so a request that comes before "Lobby.Init" or during
    // a game is not reset here.
    if (!lobbyInitialised || common::Player::Instance().IsPlaying()) return;
    xSetUserWantToQuit(0);
    // One request closes one view, and the order decides when several are shown. With the
    // tournament and the game lobby both open, the first request publishes "TournamentView.Close",
    // which also comes back to OnTournamentLobbyClose and clears that flag; the next request
    // publishes "CasinoMenu.ExitLobby". The exit view appears only when none of the three flags is
    // set.
    if (tournamentLobbyShown) {
        Publish("TournamentView.Close");
    } else if (gameLobbyShown) {
        Publish("CasinoMenu.ExitLobby");
    } else if (returnFromGameShown) {
        Publish("ReturnFromGameView.Close");
    } else {
        Publish("ExitCasinoView.Show");
    }
}

void CasinoBusiness::OnRequestSaveScreen(const msgcoord::Message::ArgumentList& arguments) {
    // Without a path the answer would have nothing to name, so this one case sends none.
    if (arguments.empty() || arguments[0].empty()) {
        Logger().Error("OnRequestSaveScreen no filepath argument");
        return;
    }
    const std::string& path = arguments[0];
    // Whoever asked waits for the answer, so it comes also after a failure.
    if (!Render::Instance().CaptureScreen(path)) {
        Logger().Error("OnRequestSaveScreen: could not save the screen to (%s)", path.c_str());
    }
    // The answer carries the requested path and looks the same after success and failure, so the
    // receiver cannot tell from it whether the file was written.
    msgcoord::Message saved("CasinoBusiness.ScreenSaved");
    saved.AddArgument(path);
    Publish(saved);
}

} // namespace lobbyrun
