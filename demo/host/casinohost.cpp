// The host's lobby (the lobby core, the game executer, the views, the
// autoplay) and the program around it: its start-up, its frame loop, its
// end and its restart.
#include "demo/host/casinohost.h"

#include <new>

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
#include "common/update/gamedescriptor.h"
#include "db/dbconn.h"
#include "demo/host/gameexecuter.h"
#include "demo/host/lobbyviews.h"
#include "demo/host/viewsniffer.h"
#include "lobbykit/business/downloader.h"
#include "lobbykit/business/filemapclient.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "lobbyrun/business/casinobusiness.h"
#include "platform/dynlib.h"
#include "platform/endrequest.h"
#include "platform/error.h"
#include "platform/namedobjects.h"
#include "platform/process.h"
#include "platform/window.h"
#include "timer/timer.h"
#include "wirekit/comm/commmisc.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.casinohost")

constexpr char kMutexName[] = "TARV_Casino";
constexpr int kExitAnotherHost = 1;
constexpr int kExitNoWindow = 2;
constexpr int kExitAutoplayFailed = 3;
constexpr int kExitAutoplayCut = 4;
// The updater that puts files in use in place and starts the host again.
constexpr char kUpdaterName[] = "patchrun";
constexpr char kUpdaterArguments[] = "updateconf=restart=1,restart_app=casino.exe";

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

// The updater, started from the program folder in the working folder (the
// installation); false, logged, when it cannot be started.
bool StartUpdater() {
    const std::string program = platform::ProgramFolder() + "/" + kUpdaterName;
    unsigned long handle = 0;
    if (!platform::StartProcess(program, {program, kUpdaterArguments}, handle)) {
        return Logger().Error("Update: Failed to start the updater (%s), error %d", program.c_str(),
                              platform::GetLastError());
    }
    Logger().Info("Update: the updater runs (process %lu, %s)", handle, kUpdaterArguments);
    return true;
}

}  // namespace

// What the lobby of one run is made of.
struct Lobby::Parts {
    Parts(const Options& options, bool windowed, bool updating)
        : options(options), updating(updating), executer(options.practice) {
        if (windowed) {
            views = std::make_unique<LobbyViews>([this] { return Balance(); });
            if (!views->Init()) views.reset();
        }
        if (!views) sniffer = std::make_unique<ViewSniffer>();
        executer.SetAutoplayRounds(options.autoplayRounds);
        subscriptions.Subscribe("Lobby.Init", &Parts::OnLobbyInit);
        subscriptions.Subscribe("Player.Login.Success", &Parts::OnLoggedIn);
        subscriptions.Subscribe("GameExecuter.GameStarted", &Parts::OnGameStarted);
        subscriptions.Subscribe("GameExecuter.GameExited", &Parts::OnGameExited);
        subscriptions.Subscribe("GameExecuter.GameLoadFailed", &Parts::OnGameLoadFailed);
        subscriptions.Subscribe("FilemapClient.Success", &Parts::OnFilemap);
        subscriptions.Subscribe("Downloader.ValidatingEnded", &Parts::OnValidatingEnded);
    }

    // The flow got the casino's file map: every installed module is brought
    // up to date with it.
    void OnFilemap(const msgcoord::Message::ArgumentList& arguments) {
        if (!updating || arguments.empty() || arguments[0] != "TRUE") return;
        Logger().Info("Update: the file map came; the installed modules are checked");
        if (!common::Downloader::Instance().InstallAndUpdateAllModules(false)) {
            Logger().Error("Update: the downloader is busy; no update");
            Publish("Downloader.DownloadError");
        }
    }
    // Files in use were written as pending files: the updater puts them in
    // place once this host has ended, and starts it again.
    void OnValidatingEnded(const msgcoord::Message::ArgumentList& arguments) {
        if (!updating || arguments.empty() || arguments[0] != "1") return;
        Logger().Info("Update: files in use were updated; the host ends for the updater");
        StartUpdater();
        Publish("Application.ShutDown");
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
        Logger().Info("Autoplay: %lu rounds of game %ld, practice money %s", options.autoplayRounds, game,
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
        Publish("Application.ShutDown");
    }
    void OnGameLoadFailed(const msgcoord::Message::ArgumentList&) {
        Logger().Info("GameExecuter.GameLoadFailed");
        if (!options.autoplayRounds) return;
        autoplayFailed = true;
        Publish("Application.ShutDown");
    }

    // The player's money: in practice as the file database keeps it (the
    // practice table books there), else as the server told it.
    xmoney Balance() const {
        common::Player& player = common::Player::Instance();
        if (!options.practice) return player.GetTotalBalance();
        CDBConn db;
        xmoney cash;
        long result = 0;
        if (!db.Init() || db.GetUserCash(static_cast<unsigned long>(player.GetId()), cash, result) != 1)
            return player.GetTotalBalance();
        return cash;
    }

    Options options;
    bool updating;
    std::unique_ptr<LobbyViews> views;
    std::unique_ptr<ViewSniffer> sniffer;
    lobbyrun::CasinoBusiness business;
    GameExecuter executer;
    bool autoplayStarted = false;
    bool autoplayFailed = false;
    bool autoplayCut = false;
    msgcoord::SubscriptionHookup<Parts> subscriptions{this};
};

Lobby::Lobby(const Options& options, bool windowed) {
    // An installation that keeps a server map and whose kit names a
    // file-map server updates itself first: its flow asks for the file map.
    // Else practice plays against the servers in this process, whose
    // addresses are known from the start.
    const bool updating = KitNamesFilemapServer() && xFileExists(common::FilemapClient::kServerMapFile);
    if (updating) Logger().Info("Update: the installation is brought up to date with the casino's file map");
    common::Connection::Instance().SetOnline(!options.practice);
    if (options.practice && !updating) common::InitParams::Instance().presetServers = true;
    parts_ = std::make_unique<Parts>(options, windowed, updating);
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
    return goOn;
}

bool Lobby::MustRestart() const { return parts_->business.MustRestart(); }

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
    const int exitCode = lobby.AutoplayExitCode();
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
        if (!instance || existed) {
            Logger().Error("Main: another casino host is running");
            platform::ShowMessageBox("Casino", "The casino is already running on this computer.",
                                     platform::MessageBoxIcon::Warning);
            exitCode = kExitAnotherHost;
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
