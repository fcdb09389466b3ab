// The host's lobby (the lobby core, the game executer, the views, the
// autoplay) and the program around it: its start-up, its frame loop, its
// end and its restart.
#include "demo/host/casinohost.h"

#include <new>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/device/mouse.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/logging/crashhandler.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "common/update/gamedescriptor.h"
#include "db/dbconn.h"
#include "demo/host/earlierpractice.h"
#include "demo/host/gameexecuter.h"
#include "demo/host/lobbyviews.h"
#include "demo/host/logindialog.h"
#include "demo/host/onlinelogin.h"
#include "demo/host/startfailure.h"
#include "demo/host/viewsniffer.h"
#include "lobbykit/business/downloads/downloader.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "lobbyrun/business/casinobusiness.h"
#include "platform/dynlib.h"
#include "platform/endrequest.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/namedobjects.h"
#include "platform/process.h"
#include "platform/window.h"
#include "timer/timer.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commremote.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.casinohost")

constexpr char kMutexName[] = "TARV_Casino";
constexpr int kExitAnotherHost = 1;
constexpr int kExitNoWindow = 2;
constexpr int kExitAutoplayFailed = 3;
constexpr int kExitAutoplayCut = 4;
constexpr int kExitStartFailed = 5;
// The updater that puts files in use in place and starts the host again.
constexpr char kUpdaterName[] = "patchrun";
constexpr char kUpdaterArguments[] = "updateconf=restart=1,restart_app=casino.exe";
constexpr char kGameNotStarted[] = "The game could not be started.";
constexpr char kGameNotAnswered[] = "The casino did not answer. The game could not be started; please try again.";

// What the player is told when his game did not start, by the reason the
// executer gave: without a connection the kit's text of a casino that
// cannot be reached.
std::string GameNotStartedText(const msgcoord::Message::ArgumentList& arguments) {
    const std::string reason = arguments.empty() ? std::string() : arguments[0];
    if (reason == GameExecuter::kNoAnswer) return kGameNotAnswered;
    if (reason != GameExecuter::kNoConnection) return kGameNotStarted;
    const std::string kit =
        ResourceStrings::StringListManager::GetSharedInstance().GetString("CONST_MAIN_UNABLE_TO_CONNECT", "");
    return kit.empty() ? OnlineLogin::kUnreachable : kit;
}

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

// The first table game of the game list; 0 when there is none.
long FirstTableGame() {
    for (const GamestxtCFVModule* game : common::GameList::Instance().GetGames()) {
        if (game && std::string(game->GetCategory()) == "TABLEGAMES") return game->GetGameid();
    }
    return 0;
}

// True when the kit names a file-map server: the "Servers" chunk of its
// file-map configuration holds a "Server" item.
bool KitNamesFilemapServer() {
    const char* const file = common::FilemapClient::kConfigFile;
    if (!xFileExists(file)) return false;
    CResData config;
    if (!config.Load(file) || !config.EnterChunk("Servers", false)) return false;
    bool named = false;
    for (long more = config.FirstItem(); more && !named; more = config.NextItem()) {
        const char* keyword = config.GetKeyword();
        named = keyword && std::string(keyword) == "Server";
    }
    config.ExitChunk();
    return named;
}

// The updater's journal of an update it has not finished, the journal
// while it is written, and the mutex that a running updater holds (the
// updater's own names).
constexpr char kUpdateJournal[] = "patchrun.journal";
constexpr char kUpdateJournalBeside[] = "patchrun.journal.new";
constexpr char kUpdaterMutex[] = "TARV_Casino_Updater";
// The updater finishing a stopped update starts the host again with the
// arguments before these.
constexpr char kFinishArguments[] = "updateconf=restart=0,restart_app=casino.exe";

// How the player plays: as the command line says; without a word of it
// online when the installation remembers the player's casino account (the
// installer registered or logged him in) and the kit names the casino's
// servers, else for practice.
bool ChooseOnline(const Options& options) {
    switch (options.play) {
    case Play::kPractice: return false;
    case Play::kOnline: return true;
    case Play::kChosen: break;
    }
    if (!KitNamesFilemapServer()) return false;
    return common::RememberedLogin(common::ConfigMainXrs::Instance().GetRegistryPath()).IsComplete();
}

// Whether the player is asked for his casino account in the lobby's log-in
// dialog: the installation remembers none, the kit names the casino's
// servers, the command line does not say practice, and the player is at a
// display (not an autoplay).
bool AskForAccount(const Options& options, bool windowed) {
    if (options.play == Play::kPractice || options.autoplayRounds || !windowed || !KitNamesFilemapServer())
        return false;
    return !common::RememberedLogin(common::ConfigMainXrs::Instance().GetRegistryPath()).IsComplete();
}

// The updater, started from the program folder in the working folder (the
// installation) with the arguments; false, logged, when it cannot be
// started.
bool StartUpdater(const std::vector<std::string>& arguments) {
    const std::string program = platform::ProgramFolder() + "/" + kUpdaterName;
    // Its sign stands over the lobby's window.
    xPassWindowPlaceToStartedPrograms();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    unsigned long handle = 0;
    if (!platform::StartProcess(program, argv, handle)) {
        return Logger().Error("Update: Failed to start the updater (%s), error %d", program.c_str(),
                              platform::GetLastError());
    }
    Logger().Info("Update: the updater runs (process %lu, %s)", handle, arguments.back().c_str());
    return true;
}

// An updater that was stopped (killed, a power cut) before it finished an
// update left its journal: the installation may hold the new files that
// were never confirmed, half of them, or kept files. The updater finishes
// it once this host has ended and starts the host again with its
// arguments; true when it was started. An updater that runs has the
// journal in hand (this host may be the client it started).
bool HandOverUnfinishedUpdate(const std::vector<std::string>& arguments) {
    // Only files: what the updater cannot remove must not hand over each start.
    platform::FileStatus journal, beside;
    const bool left = (platform::StatPath(kUpdateJournal, journal, false) && journal.regular) ||
                      (platform::StatPath(kUpdateJournalBeside, beside, false) && beside.regular);
    if (!left || platform::Mutex::Open(kUpdaterMutex)) return false;
    Logger().Info("Update: the updater was stopped before it finished; it finishes the update and starts the host");
    std::vector<std::string> passed;
    for (const std::string& argument : arguments) {
        if (argument.find("updateconf") != std::string::npos) break;
        passed.push_back(argument);
    }
    passed.push_back(kFinishArguments);
    return StartUpdater(passed);
}

}  // namespace

// What the lobby of one run is made of.
struct Lobby::Parts {
    Parts(const Options& options, bool windowed, bool updating, bool online, bool asking)
        : options(options), updating(updating), online(online), executer(!online) {
        if (windowed) {
            views = std::make_unique<LobbyViews>([this] { return Balance(); }, [this] { return BalanceLabel(); });
            if (!views->Init()) views.reset();
        }
        if (!views) sniffer = std::make_unique<ViewSniffer>();
        if (online) MakeOnlineLogin(false);
        if (asking && views && views->Login()) {
            login = views->Login();
            login->SetHandlers([this](const std::string& name, const std::string& password) { LogIn(name, password); },
                               [this] { PlayForPractice(); });
        } else if (asking) {
            Logger().Error("Lobby.ChoosePlay: no log-in dialog to ask the player for his account; practice play");
        }
        executer.SetAutoplayRounds(options.autoplayRounds);
        subscriptions.Subscribe("Lobby.ChoosePlay", &Parts::OnChoosePlay);
        subscriptions.Subscribe("Lobby.Init", &Parts::OnLobbyInit);
        subscriptions.Subscribe("Player.Login.Success", &Parts::OnLoggedIn);
        subscriptions.Subscribe("GameExecuter.GameStarted", &Parts::OnGameStarted);
        subscriptions.Subscribe("GameExecuter.GameExited", &Parts::OnGameExited);
        subscriptions.Subscribe("GameExecuter.GameLoadFailed", &Parts::OnGameLoadFailed);
        subscriptions.Subscribe("Player.Login.Success", &Parts::OnBalanceAnswer);
        subscriptions.Subscribe("Player.GetBalanceInfo.Success", &Parts::OnBalanceAnswer);
        subscriptions.Subscribe("Player.Balance.Updated", &Parts::OnBalanceUpdated);
        subscriptions.Subscribe("Disconnected", &Parts::OnBalanceUpdated);
        subscriptions.Subscribe("FilemapClient.Success", &Parts::OnFilemap);
        subscriptions.Subscribe("Downloader.ValidatingEnded", &Parts::OnValidatingEnded);
        subscriptions.Subscribe("Lobby.StartFailed", &Parts::OnStartFailed);
        subscriptions.Subscribe("UserWantToQuit", &Parts::OnUserWantToQuit);
    }

    // The window's close (or the lobby's Exit) before the lobby is up, which
    // the lobby core leaves alone: the player is asked whether he leaves, as
    // in the lobby, in whatever state the start-up is.
    void OnUserWantToQuit(const msgcoord::Message::ArgumentList&) {
        if (business.LobbyInitialised()) return;
        xSetUserWantToQuit(0);
        Logger().Info("Main: the player asks to leave before the lobby is up");
        Publish("ExitCasinoView.Show");
    }

    // The flow gave the start-up up (and shuts the lobby down): the person
    // is told why, in the notice box that stays until he closes it.
    void OnStartFailed(const msgcoord::Message::ArgumentList&) {
        startFailed = true;
        const StartFailure failure = DescribeStartFailure(online);
        std::string line = failure.text;
        if (!failure.detail.empty()) line += " (" + failure.detail + ")";
        Logger().Error("Startup: %s", line.c_str());
        // The log-in dialog, which stands in front of every box, has nothing
        // more to ask.
        if (login) login->StepAside();
        if (views) views->ShowNotice(failure.text);
    }

    // The flow got the casino's file map: every installed module is brought
    // up to date with it.
    // (A file map asked for later, to reach the casino again, updates
    // nothing under the player.)
    void OnFilemap(const msgcoord::Message::ArgumentList& arguments) {
        if (!updating || chosen || arguments.empty() || arguments[0] != "TRUE") return;
        Logger().Info("Update: the file map came; the installed modules are checked");
        if (!common::Downloader::Instance().InstallAndUpdateAllModules(false)) {
            Logger().Error("Update: the downloader is busy; no update");
            Publish("Downloader.DownloadError");
        }
    }
    // Files in use were written as pending files: the updater puts them in
    // place once this host has ended, and starts it again.
    void OnValidatingEnded(const msgcoord::Message::ArgumentList& arguments) {
        if (!updating || arguments.empty()) return;
        if (arguments[0] != "1") {
            Logger().Info("Update: the installed modules are checked; none in use needs the updater");
            return;
        }
        Logger().Info("Update: files in use were updated; the host ends for the updater");
        StartUpdater({kUpdaterArguments});
        Publish("Application.ShutDown");
    }

    // The flow asks how the player plays: the command line or the
    // remembered account says, or the player in the log-in dialog.
    void OnChoosePlay(const msgcoord::Message::ArgumentList&) {
        chosen = true;
        if (login) {
            Logger().Info("Lobby.ChoosePlay: the player is asked for his casino account");
            views->AskForAccount(
                common::RememberedLogin(common::ConfigMainXrs::Instance().GetRegistryPath()).GetUsername(), "");
            return;
        }
        Logger().Info("Lobby.ChoosePlay: %s play", online ? "online" : "practice");
        Publish(online ? "Lobby.Online" : "Lobby.Practice");
    }
    // The log-in dialog's account: the first one makes the run an online
    // one (the flow connects to the casino, then the account logs in),
    // later ones (after a refusal) log in at once.
    void LogIn(const std::string& name, const std::string& password) {
        const bool first = !online;
        if (first) {
            PlayOnline(true);
            MakeOnlineLogin(true);
        }
        onlineLogin->LogIn(name, password);
        if (first) Publish("Lobby.Online");
    }
    // The online log-in, telling the player through the lobby's notices (a
    // typed account's refusal, and the connection while he is asked, through
    // the log-in dialog).
    void MakeOnlineLogin(bool typed) {
        OnlineLogin::Refusal refusal;
        OnlineLogin::Notice say;
        if (typed) {
            refusal = [this](const std::string& text) { AskAgain(text); };
            say = [this](const std::string& text) {
                if (login) login->Say(text);
            };
        }
        onlineLogin = std::make_unique<OnlineLogin>([this](const std::string& text) { Notify(text); }, refusal, say);
        onlineLogin->SetWithdraw([this](const std::string& text) { Withdraw(text); });
    }
    void AskAgain(const std::string& refusal) {
        if (login) views->AskForAccount(common::Player::Instance().GetUsername(), refusal);
    }
    // Practice play, chosen in the log-in dialog: before any log-in the
    // flow's choice; after a refused one the flow leaves the casino's
    // servers for the practice servers.
    void PlayForPractice() {
        Logger().Info("Lobby.ChoosePlay: practice play%s", online ? " in place of the casino" : "");
        PlayOnline(false);
        if (onlineLogin) onlineLogin->GiveUp();
        onlineLogin.reset();
        Publish("Lobby.Practice");
    }
    void PlayOnline(bool on) {
        online = on;
        common::Connection::Instance().SetOnline(on);
        executer.SetPractice(!on);
    }

    // Tells the player: the lobby's notice box, or the log without a display.
    void Notify(const std::string& text) {
        Logger().Info("Notice: %s", text.c_str());
        // The casino's return is good news.
        if (views)
            views->ShowNotice(text, text == OnlineLogin::kBack ? LobbyViews::kInformation : LobbyViews::kWarning);
    }
    // A notice that no longer holds goes.
    void Withdraw(const std::string& text) {
        Logger().Info("Notice withdrawn: %s", text.c_str());
        if (views) views->WithdrawNotice(text);
    }

    // The lobby is up: an autoplay opens the first table game.
    void OnLobbyInit(const msgcoord::Message::ArgumentList&) {
        if (!options.autoplayRounds || autoplayStarted) return;
        autoplayStarted = true;
        const long game = FirstTableGame();
        if (!game) {
            Logger().Error("Autoplay: the game list holds no table game");
            autoplayFailed = true;
            Publish("Application.ShutDown");
            return;
        }
        Logger().Info("Autoplay: %lu rounds of game %ld, %s %s", options.autoplayRounds, game,
                      online ? "casino balance" : "practice money",
                      Balance().ToString(-1, 2, xmoney::ROUND_NONE).c_str());
        msgcoord::Coordinator::Instance().SendAsync(NewGameMessage(game));
    }
    void OnLoggedIn(const msgcoord::Message::ArgumentList&) {
        Logger().Info("Player.Login.Success: user %ld", static_cast<long>(common::Player::Instance().GetId()));
    }
    void OnGameStarted(const msgcoord::Message::ArgumentList&) { Logger().Info("GameExecuter.GameStarted"); }
    void OnGameExited(const msgcoord::Message::ArgumentList&) {
        Logger().Info("GameExecuter.GameExited");
        if (!options.autoplayRounds) return;
        if (executer.AutoplayCut()) autoplayCut = true;
        // Online the lobby shows the casino's balance before the host ends.
        CCommRemoteClient* connection = common::Connection::Instance().GetCommObject();
        if (online && connection && connection->IsConnected()) {
            awaitingBalance = true;
            return;
        }
        Publish("Application.ShutDown");
    }
    // The casino's balance holds every round it booked so far.
    void OnBalanceAnswer(const msgcoord::Message::ArgumentList&) { unconfirmed = xmoney(0L); }
    // The rounds the table showed since the casino last told the balance:
    // the casino booked each before it showed it.
    void CountRounds() {
        const std::vector<demo::RoundResult>& rounds = executer.GetRounds();
        if (rounds.size() < countedRounds) countedRounds = 0;  // a new game
        for (; countedRounds < rounds.size(); ++countedRounds) {
            unconfirmed += rounds[countedRounds].won;
            unconfirmed -= rounds[countedRounds].stake;
        }
    }
    void OnBalanceUpdated(const msgcoord::Message::ArgumentList&) {
        if (!awaitingBalance) return;
        awaitingBalance = false;
        Publish("Application.ShutDown");
    }
    void OnGameLoadFailed(const msgcoord::Message::ArgumentList& arguments) {
        Logger().Info("GameExecuter.GameLoadFailed");
        Notify(GameNotStartedText(arguments));
        if (!options.autoplayRounds) return;
        autoplayFailed = true;
        Publish("Application.ShutDown");
    }

    // The player's money: in practice as the file database keeps it (the
    // practice table books there), else as the casino told it with the
    // rounds its table showed since (none, below 0, without a log-in).
    // Asked for his casino account, the player plays neither online nor for
    // practice yet: the lobby behind the dialog shows him not logged in.
    bool Asked() const { return login && login->IsShowing(); }
    xmoney Balance() const {
        common::Player& player = common::Player::Instance();
        if (online || Asked()) return player.IsLoggedIn() ? player.GetTotalBalance() + unconfirmed : xmoney(-1L);
        CDBConn db;
        xmoney cash;
        long result = 0;
        if (!db.Init() || db.GetUserCash(static_cast<unsigned long>(player.GetId()), cash, result) != 1)
            return player.GetTotalBalance();
        return cash;
    }
    // The words before the balance: online the player's name.
    std::string BalanceLabel() const {
        if (!online && !Asked()) return "Practice money";
        const common::Player& player = common::Player::Instance();
        if (!player.IsLoggedIn()) return "Not logged in";
        return "Balance of " + (player.GetNickname().empty() ? player.GetUsername() : player.GetNickname());
    }

    Options options;
    bool updating;
    bool online;
    std::unique_ptr<LobbyViews> views;
    std::unique_ptr<ViewSniffer> sniffer;
    lobbyrun::CasinoBusiness business;
    GameExecuter executer;
    std::unique_ptr<OnlineLogin> onlineLogin;
    // The lobby's log-in dialog when the player is asked for his account.
    LoginDialog* login = nullptr;
    // The update step is over: the flow asked how the player plays.
    bool chosen = false;
    bool autoplayStarted = false;
    bool awaitingBalance = false;
    xmoney unconfirmed{0L};
    size_t countedRounds = 0;
    bool autoplayFailed = false;
    bool autoplayCut = false;
    bool startFailed = false;
    msgcoord::SubscriptionHookup<Parts> subscriptions{this};
};

Lobby::Lobby(const Options& options, bool windowed) {
    // A practice account that an earlier release remembered as the player's
    // goes apart before the choice would take it for his own.
    MoveEarlierPracticeAccount();
    // An installation that keeps a server map and whose kit names a
    // file-map server updates itself first: its flow asks for the file map.
    // Else practice plays against the servers in this process, whose
    // addresses are known from the start.
    // Online the file map is needed for the casino's servers in any case.
    // A player who is asked may play online: the file map is fetched.
    const bool asking = AskForAccount(options, windowed);
    const bool online = !asking && ChooseOnline(options);
    const bool updating =
        KitNamesFilemapServer() && (online || asking || xFileExists(common::FilemapClient::kServerMapFile));
    if (updating) Logger().Info("Update: the installation is brought up to date with the casino's file map");
    Logger().Info("Main: %s", asking   ? "the player is asked for his casino account"
                              : online ? "online play at the casino"
                                       : "practice play");
    common::Connection::Instance().SetOnline(online);
    // Online the casino's file map names its servers.
    if (!online && !updating) common::InitParams::Instance().presetServers = true;
    parts_ = std::make_unique<Parts>(options, windowed, updating, online, asking);
}

Lobby::~Lobby() { Exit(); }

bool Lobby::Init() { return parts_->business.Init(); }

bool Lobby::Frame() {
    ::Tick now(true);
    now.Update();
    msgcoord::Coordinator::Instance().ProcessQueue();
    timer::Timer::Instance().Tick(now);
    msgcoord::Coordinator::Instance().ProcessQueue();
    const bool goOn = parts_->business.Tick();
    parts_->executer.Tick();
    parts_->CountRounds();
    return goOn;
}

bool Lobby::MustRestart() const { return parts_->business.MustRestart(); }

bool Lobby::StartFailed() const { return parts_->startFailed; }

bool Lobby::TellingWhy() {
    msgcoord::Coordinator::Instance().ProcessQueue();
    return parts_->views && parts_->views->Notice().IsShowing();
}

int Lobby::AutoplayExitCode() const {
    if (parts_->autoplayFailed) return kExitAutoplayFailed;
    return parts_->autoplayCut ? kExitAutoplayCut : 0;
}

void Lobby::Exit() {
    parts_->executer.Stop();
    parts_->business.Exit();
}



namespace {

struct Process {
    std::unique_ptr<SGlobals> globals;
    std::unique_ptr<SSysGlobals> sysGlobals;
    std::unique_ptr<CResData> mainResources;
    std::unique_ptr<CResData> colourResources;
    std::unique_ptr<CResData> fontResources;
};

// Loads the language's copy of a common resource file; null, logged, when
// it fails.
std::unique_ptr<CResData> LoadCommon(const char* name) {
    auto data = std::make_unique<CResData>();
    if (!data->Load(LanguageHandler::Instance().GetLanguageFilename(name).c_str())) {
        Logger().Error("Startup: Failed to load (%s)", name);
        return nullptr;
    }
    return data;
}

bool MakeGlobals(Process& process) {
    process.globals.reset(new (std::nothrow) SGlobals);
    process.sysGlobals.reset(new (std::nothrow) SSysGlobals);
    glb = process.globals.get();
    sglb = process.sysGlobals.get();
    if (!glb || !sglb || !xCreateGlobals()) return Logger().Error("Main: Failed to create the process globals");
    return true;
}

void FreeGlobals(Process& process) {
    xFreeGlobals();
    glb = nullptr;
    sglb = nullptr;
    process.globals.reset();
    process.sysGlobals.reset();
}

// The window and the kit's common resources.
bool Startup(Process& process) {
    SetApplicationName("App.Casino");
    if (!InitClientGUI(800, 600)) return Logger().Error("Startup: Failed to open the window");
    LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
    if (!(process.mainResources = LoadCommon("xrs/gui_common_main.xrs")) ||
        !(process.colourResources = LoadCommon("xrs/config_common_colors.xrs")) ||
        !(process.fontResources = LoadCommon("xrs/config_common_fonts.xrs")))
        return false;
    SetScreenWindowPropertiesFrom(*process.mainResources, true, true, false);
    if (glb->mouse) glb->mouse->Init();
    if (glb->winCtrl) glb->winCtrl->Create();
    SetMinimumFrameTime(20);
    return true;
}

void Shutdown(Process& process) {
    process.fontResources.reset();
    process.colourResources.reset();
    process.mainResources.reset();
    Render::Instance().Exit();
    if (glb && glb->mouse) glb->mouse->Exit();
    xCommClosedown();
    xExit();
}

// Runs the lobby until it ends; the exit code.
int RunLobby(const Options& options, bool& restart) {
    Lobby lobby(options, platform::GetWindowBackend() == platform::WindowBackend::Sdl);
    if (!lobby.Init()) Logger().Error("Main: the lobby's string files did not load");
    bool ending = false;
    for (;;) {
        xHandler();
        // Asked to end by the system (a log-out, Ctrl-C): as the lobby's
        // Exit once the player said yes.
        if (const char* request = platform::PendingEndRequest(); request && !ending) {
            ending = true;
            Logger().Info("Main: %s: the host ends as the lobby's Exit does", request);
            Publish("Application.ShutDown");
        }
        if (!lobby.Frame()) break;
    }
    restart = lobby.MustRestart();
    int exitCode = lobby.AutoplayExitCode();
    if (lobby.StartFailed()) {
        exitCode = kExitStartFailed;
        // The window stays while the person reads why.
        while (lobby.TellingWhy() && !platform::PendingEndRequest()) xHandler();
    }
    lobby.Exit();
    return exitCode;
}

}  // namespace

int Main(const std::vector<std::string>& arguments, const char* release, const std::string& program) {
    TopLevelExceptionFilter crashes;
    xCreateDirsForFile("logs/log.txt");
    zr::log::Log::ReadConfiguration("logging.cfg");
    SetUsingObjectPools(true);
    Logger().Info("Main: the casino host starts (process %lu)", platform::CurrentProcessId());
    if (!platform::WatchEndRequests())
        Logger().Error("Main: SIGTERM and SIGINT end the host at once, error %d", platform::GetLastError());
    Logger().Info("Main: release %s", release ? release : "");
    Process process;
    if (!MakeGlobals(process)) return kExitNoWindow;
    if (!xThreadLocalData_GlobalInit() || !xThreadLocalData_LocalInit()) return kExitNoWindow;
    SetOwnFilename((platform::ProgramFolder() + "/" + program).c_str());

    int exitCode = 0;
    bool restart = false;
    const Options options = ParseArguments(arguments);
    {
        // Held until the host ends; the updater and a second host look for it.
        bool existed = false;
        std::unique_ptr<platform::Mutex> instance = platform::Mutex::Create(kMutexName, &existed);
        if (instance && !existed) instance->Wait(0);
        if (!instance) {
            const StartFailure failure = DescribeMutexFailure(platform::GetLastError());
            Logger().Error("Main: %s (%s)", failure.text.c_str(), failure.detail.c_str());
            platform::ShowMessageBox("Casino", failure.text, platform::MessageBoxIcon::Error);
            exitCode = kExitStartFailed;
        } else if (existed) {
            Logger().Error("Main: another casino host is running");
            platform::ShowMessageBox("Casino", "The casino is already running on this computer.",
                                     platform::MessageBoxIcon::Warning);
            exitCode = kExitAnotherHost;
        } else if (HandOverUnfinishedUpdate(options.arguments)) {
            exitCode = 0;
        } else if (!Startup(process)) {
            exitCode = kExitNoWindow;
        } else {
            exitCode = RunLobby(options, restart);
        }
        Shutdown(process);
        if (instance && !existed) instance->Release();
    }
    xThreadLocalData_LocalExit();
    xThreadLocalData_GlobalExit();
    FreeGlobals(process);
    // The new host starts once this one no longer holds the casino.
    if (restart) exitCode = StartAgain(program, options.arguments) ? 0 : kExitNoWindow;
    Logger().Info("Main: the casino host ends (exit code %d)", exitCode);
    platform::StopWatchingEndRequests();
    return exitCode;
}

bool StartAgain(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string path = platform::ProgramFolder() + "/" + program;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    unsigned long handle = 0;
    if (!platform::StartProcess(path, argv, handle)) {
        return Logger().Error("StartAgain: Failed to start (%s), error %d", path.c_str(),
                              platform::GetLastError());
    }
    Logger().Info("StartAgain: a new host runs (process %lu)", handle);
    return true;
}

}  // namespace host
