/*
 * Carries out the work behind the installer's pages with a small state machine that is also
 * steered by messages. Init starts the shared services and registers the states; Tick then runs
 * the current state, followed by the downloader, the connection, the player and the tasks. The
 * state methods and the message handlers write the same states_, so either side can replace what
 * the other has set. The file-map request leaves as a message, its success opens the connection,
 * and the message about the application server starts the country list request that
 * WaitForCountryList then polls.
 */
#include "setupwiz/business/installerbusiness.h"

#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/process/dynamiclibrary.h"
#include "basekit/resources/charconvert.h"
#include "basekit/resources/languagehandler.h"
#include "common/update/countrylist.h"
#include "lobbykit/business/downloads/downloader.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/format/currencyisoxrs.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/taskfactory.h"
#include "lobbyrun/tasks/taskfactoryhandler.h"
#include "lobbyrun/tasks/urldispatcher.h"
#include "platform/wininet.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.installerbusiness")

constexpr const char* kCharConvertFile = "xrs/config_char_convert.xrs";

// Creates the task by its factory's name and hands it to the task manager.
void StartTask(const char* name) {
    // The name must match one that Init has given to AddFactory, so the factories have to be
    // registered before this runs. The new task goes straight into a SmartPointer, and nothing
    // here keeps the raw pointer.
    common::Task* task = lobbyrun::taskfactory::TaskFactoryHandler::Instance().Create(name);
    common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(task));
}

// Asks the language handler for the file name on each call, so that OnLanguageChanged can call it
// again and get the file that belongs to the new language.
void LoadCharacterTable() {
    CharacterConvert::Instance().Load(LanguageHandler::Instance().GetLanguageFilename(kCharConvertFile));
}

}  // namespace

// The handlers are subscribed here, before Init has registered the states. The hookup holds this
// object's address, which is one reason why the class cannot be copied.
InstallerBusiness::InstallerBusiness()
    : hookup_(std::make_unique<msgcoord::SubscriptionHookup<InstallerBusiness>>(this)) {
    hookup_->Subscribe("FilemapClient.Success", &InstallerBusiness::OnRequestSuccess);
    hookup_->Subscribe("FilemapClient.Failed", &InstallerBusiness::OnRequestFailed);
    hookup_->Subscribe("Installer.Shutdown", &InstallerBusiness::OnShutdown);
    hookup_->Subscribe("Connection.ConnectedToAppServer", &InstallerBusiness::OnConnectedToAppServer);
    hookup_->Subscribe("Language.Changed", &InstallerBusiness::OnLanguageChanged);
}

// Defined here because the header only declares SubscriptionHookup, and the unique_ptr needs the
// full type to delete it. The subscriptions still exist while this body runs; hookup_ goes
// afterwards, and before states_, which the handlers use.
InstallerBusiness::~InstallerBusiness() {
    common::Player::Instance().Exit();
    common::Downloader::Instance().Exit();
    common::FilemapClient::Instance().Exit();
    common::TaskManager::Instance().EndAllTasks();
}

bool InstallerBusiness::Init() {
    using lobbyrun::taskfactory::TaskFactory;
    auto& factories = lobbyrun::taskfactory::TaskFactoryHandler::Instance();
    factories.AddFactory(new TaskFactory<common::FilemapClient>("FilemapClient"));
    factories.AddFactory(new TaskFactory<lobbyrun::URLDispatcher>("lobbyrun::URLDispatcher"));
    StartTask("FilemapClient");
    StartTask("lobbyrun::URLDispatcher");

    if (!common::Downloader::Instance().Init()) return Logger().Error("Init: Unable to init downloader.");
    if (!common::KeyCode::Instance().Init()) return Logger().Error("Init(): Unable to init KeyCode.");
    // Must come before InstallModules, which does nothing unless the connection counts as online.
    common::Connection::Instance().SetOnline(true);
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    if (!common::Player::Instance().Init(common::CurrencyIsoXrs::Instance().GetCurrencyIso(),
                                         common::LanguageIsoXrs::Instance().GetLanguageIso(), config.GetCasinoPrefix(),
                                         config.GetRegistryPath(), config.GetCasinoShortname())) {
        return Logger().Error("Init: Unable to init player.");
    }
    // The game list has to be filled before InstallModules walks it.
    if (!common::GameList::Instance().Init(false)) return Logger().Error("Init: Unable to init game list");
    if (!InstallModules()) return false;
    LoadCharacterTable();

    states_.Init(this);
    states_.AddState(&InstallerBusiness::Idle);
    states_.AddState(&InstallerBusiness::CheckInternetConnection);
    states_.AddState(&InstallerBusiness::RequestFilemap);
    states_.AddState(&InstallerBusiness::Idle);
    states_.AddState(&InstallerBusiness::WaitForCountryList);
    states_.AddState(&InstallerBusiness::Stopped);
    // The first state can only be set once the states are registered. It does not run here but in
    // the first Tick.
    states_.SetState(&InstallerBusiness::CheckInternetConnection);
    return true;
}

// Being offline is no failure: nothing is marked or queued, and Init goes on.
bool InstallerBusiness::InstallModules() {
    if (!common::Connection::Instance().IsOnline()) return true;
    common::Downloader& downloader = common::Downloader::Instance();
    downloader.AddInstalledModule("Main");
    downloader.AddInstalledModule("Installer");
    downloader.AddInstalledModule("Chromium");
    const auto& games = common::GameList::Instance().GetGames();
    // Queues the games from the last to the first: a list of A, B, C is handed to the downloader
    // as C, B, A.
    for (auto game = games.rbegin(); game != games.rend(); ++game) {
        downloader.InstallModule((*game)->GetModName(), false);
    }
    return true;
}

// The state is fetched once per call, so a state that sets another one hands over at the next
// Tick. When the state answers false, as Stopped does, the services below are not ticked any more.
bool InstallerBusiness::Tick() {
    if (const auto state = states_.GetCurrentState()) {
        if (!(this->*state)()) return false;
    }
    if (!common::Downloader::Instance().Tick()) return false;
    if (!common::Connection::Instance().Tick()) return false;
    if (!common::Player::Instance().Tick()) return false;
    common::TaskManager::Instance().Update();
    return true;
}

bool InstallerBusiness::Stop() { return states_.SetState(&InstallerBusiness::Stopped); }

// The check only writes to the log and may dial; its findings do not change the next state. A
// library that does not load skips the check without a message from here.
bool InstallerBusiness::CheckInternetConnection() {
    CDynamicLibrary library;
    if (library.Load(internetLibrary_.c_str(), 0)) {
        // Both pointers lead into the loaded library, so they may only be called before the Close
        // below.
        auto connected =
            reinterpret_cast<platform::InternetGetConnectedStateFunc>(library.GetSymbol("InternetGetConnectedState"));
        auto autodial = reinterpret_cast<platform::InternetAutodialFunc>(library.GetSymbol("InternetAutodial"));
        // Reached with the library loaded; one missing entry point is enough to give up the check.
        if (!connected || !autodial) {
            Logger().Info("CheckInternetConnection: Unable to load wininet.dll, message user?...\n");
        } else {
            // Starts at zero so that no modem is assumed if the call leaves the flags alone.
            DWORD flags = 0;
            if (connected(&flags, 0)) {
                Logger().Info("CheckInternetConnection: User is connected to the internet...\n");
            } else {
                Logger().Info("CheckInternetConnection: No active connection, check if using modem....");
                // The kinds are bits: flags 0x03 (modem and LAN) & 0x01 gives 0x01 and dials,
                // while 0x02 (LAN alone) gives 0 and only logs.
                if (flags & platform::INTERNET_CONNECTION_MODEM) {
                    Logger().Info("CheckInternetConnection: Modem connection found, trying autodialer...");
                    if (autodial(platform::INTERNET_AUTODIAL_FORCE_ONLINE, nullptr)) {
                        Logger().Info(
                            "CheckInternetConnection: Autodial successful, internet connection established.\n");
                    } else {
                        Logger().Info(
                            "CheckInternetConnection: Unable to auto dial the internet... what should we do?\n");
                    }
                } else {
                    Logger().Info(
                        "CheckInternetConnection: No modem connection found, LAN or PROXY configuration is probably "
                        "broken.\n");
                }
            }
        }
        library.Close();
    }
    // Whatever the check found, the file map is asked for next.
    return states_.SetState(&InstallerBusiness::RequestFilemap);
}

// Going to Idle in the same call keeps the request from being sent again on each tick. The answer
// comes back through OnRequestSuccess or OnRequestFailed.
bool InstallerBusiness::RequestFilemap() {
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
    return states_.SetState(&InstallerBusiness::Idle);
}

bool InstallerBusiness::WaitForCountryList() {
    // This has to be the request object that OnConnectedToAppServer started the query on. The
    // state stays current while the query runs and ends in Idle without looking at how it went.
    CCountryList::ScanResponse(common::Connection::Instance().GetAppServerRequest());
    if (CCountryList::IsRequesting()) return true;
    return states_.SetState(&InstallerBusiness::Idle);
}

// Leaves the state alone: the next step comes with "Connection.ConnectedToAppServer". If
// InitRemote fails, that is logged and nothing here tries again.
void InstallerBusiness::OnRequestSuccess(const msgcoord::Message::ArgumentList&) {
    const common::InitParams& params = common::InitParams::Instance();
    if (!common::Connection::Instance().InitRemote(params.mainServerHosts, static_cast<int>(params.mainServerPort),
                                                   params.appServerHosts, static_cast<int>(params.appServerPort),
                                                   params.proxyConfig)) {
        Logger().Info("OnRequestSuccess: Failed init Connection.");
    }
}

void InstallerBusiness::OnRequestFailed(const msgcoord::Message::ArgumentList&) {
    Logger().Info("OnRequestFailed: Querying of filemap failed.");
    states_.SetState(&InstallerBusiness::Idle);
}

void InstallerBusiness::OnShutdown(const msgcoord::Message::ArgumentList&) { Stop(); }

void InstallerBusiness::OnConnectedToAppServer(const msgcoord::Message::ArgumentList&) {
    // The cached list is loaded before the request starts, so the answer from the server comes
    // after it.
    if (xFileExists(CCountryList::kCacheFile)) CCountryList::LoadFromFile();
    if (!CCountryList::Request(common::Connection::Instance().GetAppServerRequest(),
                               common::ConfigMainXrs::Instance().GetCountryListDBConnection())) {
        Logger().Info("OnRequestSuccess: Failed to start country list request.");
        return;
    }
    // Set only after the request has started; on a failed start the state stays as it was and
    // nothing is polled.
    states_.SetState(&InstallerBusiness::WaitForCountryList);
}

// Init gave the player the language of that moment only, so it is passed on again. The character
// table is reset before the file of the new language is loaded.
void InstallerBusiness::OnLanguageChanged(const msgcoord::Message::ArgumentList&) {
    common::Player::Instance().SetLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
    CharacterConvert::Instance().Reset();
    LoadCharacterTable();
}

}  // namespace installer
