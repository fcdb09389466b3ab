/*
 * Takes the installer from its raw argument text to its exit code. WinMain prepares logging, the
 * globals and the thread data, hands the split arguments to Main and afterwards tears down in
 * reverse order. Main claims the single instance, calls Startup, builds the business object and
 * then the wizard, and runs the frame loop that drives both. One static Process object owns the
 * globals, arguments, common resources and mutex, while glb and sglb are plain pointers to objects
 * it owns. ShutdownInstaller reads glb and therefore has to run before FreeCommandLineAndGlobals.
 */
#include "setupwiz/startup/installer.h"

#include <cerrno>
#include <memory>
#include <new>

#include "basekit/app/appframe.h"
#include "basekit/device/mouse.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/logging/crashhandler.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/logging/xdebug.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/config/languagefiles.h"
#include "platform/dynlib.h"
#include "platform/error.h"
#include "platform/namedobjects.h"
#include "platform/window.h"
#include "setupwiz/business/installerbusiness.h"
#include "setupwiz/presentation/installerpresentation.h"
#include "setupwiz/startup/commandline.h"
#include "timer/timer.h"
#include "wirekit/comm/commmisc.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.main")
ZR_MODULE_LOG(StartupLogger, "installer.startup")

constexpr const char* kMutexName = "TARV_Installer_2";

// Owner of the process-wide objects. glb and sglb merely borrow the first two, so those pointers
// have to be cleared before the owners are reset.
struct Process {
    std::unique_ptr<SGlobals> globals;
    std::unique_ptr<SSysGlobals> sysGlobals;
    std::vector<std::string> arguments;
    std::unique_ptr<CResData> mainResources;
    std::unique_ptr<CResData> colourResources;
    std::unique_ptr<CResData> fontResources;
    // Held until the process ends.
    std::unique_ptr<platform::Mutex> instanceMutex;
};

Process& TheProcess() {
    // Made at the first call and destroyed at normal program exit, after WinMain has returned. The
    // mutex, which the shutdown functions leave alone, therefore outlasts Main.
    static Process process;
    return process;
}

// The single-instance mutex could not be made (a full disk, or see the log).
constexpr int kExitCannotStart = 2;

std::string CannotStartText(int error) {
    // ENOSPC alone gets a text of its own; other numbers lead to the log, where Main has written
    // the number and its text.
    return error == ENOSPC
               ? "The installer could not start: the disk is full. Please make room on it and start the installer again."
               : "The installer could not start. Its log (logs/log.txt) says what went wrong.";
}

void ErrorBox(const char* text) { platform::ShowMessageBox("Error", text, platform::MessageBoxIcon::None); }

// Loads the language's copy of a common resource file; null when it fails.
std::unique_ptr<CResData> LoadCommon(const char* name) {
    auto data = std::make_unique<CResData>();
    // The file name depends on the handler's current language, so Startup sets the language before
    // its first call of this function.
    if (!data->Load(LanguageHandler::Instance().GetLanguageFilename(name).c_str())) return nullptr;
    return data;
}

}  // namespace

// The reference is to the process's own list, which FreeCommandLineAndGlobals empties; copy
// whatever has to last longer.
const std::vector<std::string>& Arguments() { return TheProcess().arguments; }

int WinMain(const std::string& commandLine) {
    TopLevelExceptionFilter crashes;
    // The folder is made before logging is configured, so that a log file can be opened in it.
    xCreateDirsForFile("logs/log.txt");
    zr::log::Log::ReadConfiguration("logging.cfg");
    SetUsingObjectPools(true);
    if (!InitGlobalsAndCommandLine(commandLine)) return 0;
    if (!xThreadLocalData_GlobalInit() || !xThreadLocalData_LocalInit()) return 0;
    SetOwnFilename((platform::ProgramFolder() + "/setupwiz").c_str());
    const int exitCode = Main(Arguments());
    xThreadLocalData_LocalExit();
    xThreadLocalData_GlobalExit();
    FreeCommandLineAndGlobals();
    return exitCode;
}

int InitGlobalsAndCommandLine(const std::string& commandLine) {
    Process& process = TheProcess();
    // nothrow turns a failed allocation into a null pointer, which the check below answers with a
    // box; plain new would throw past that check.
    process.globals.reset(new (std::nothrow) SGlobals);
    process.sysGlobals.reset(new (std::nothrow) SSysGlobals);
    glb = process.globals.get();
    sglb = process.sysGlobals.get();
    if (!glb || !sglb) {
        ErrorBox("Out of memory error\n\nUnable to allocate memory for glb or/and sglb");
        return 0;
    }
    if (!xCreateGlobals()) {
        ErrorBox("Failed to create globals");
        return 0;
    }
    std::string unpacked;
    switch (UnpackCommandLine(commandLine, unpacked)) {
    // UnpackCommandLine leaves its output untouched for plain text, so the text is copied here and
    // both cases go through the same split.
    case Unpacked::kPlain: unpacked = commandLine; break;
    case Unpacked::kDone: break;
    case Unpacked::kFailed:
        // A packed block that does not expand is refused as one that
        // does not fit in memory.
        ErrorBox("Out of memory");
        return 0;
    }
    // SplitCommandLine appends, so arguments of an earlier call would otherwise stay in front.
    process.arguments.clear();
    SplitCommandLine(unpacked, process.arguments);
    return 1;
}

void FreeCommandLineAndGlobals() {
    Process& process = TheProcess();
    process.arguments.clear();
    // Runs while glb and sglb still point at live objects. They are then cleared before the owners
    // free those objects, so neither pointer dangles in between.
    xFreeGlobals();
    glb = nullptr;
    sglb = nullptr;
    process.globals.reset();
    process.sysGlobals.reset();
}

bool IsInstallerAlreadyRunning(int& error) {
    error = 0;
    bool existed = false;
    // Three outcomes: no mutex gives false with error set, a new mutex gives false with error 0,
    // and an existing one gives true. The caller has to look at error as well, since false alone
    // does not prove a sole instance.
    std::unique_ptr<platform::Mutex> mutex = platform::Mutex::Create(kMutexName, &existed);
    if (!mutex) {
        error = platform::GetLastError();
        return false;
    }
    // Created with initial ownership: the holder keeps it until it ends.
    if (!existed) mutex->Wait(0);
    TheProcess().instanceMutex = std::move(mutex);
    return existed;
}

int Main(const std::vector<std::string>& arguments) {
    // No elevation: the installer runs as the user who started it.
    SetLoadDataCallback(DefaultLoadDataCallback);
    xGetDebugOptions("installer_debugoptions.cfg", nullptr);
    int error = 0;
    const bool running = IsInstallerAlreadyRunning(error);
    if (error != 0) {
        // No other installer: the person is told why this one cannot run.
        Logger().Error("Main: the single-instance mutex could not be made, error %d: %s", error,
                       platform::ErrorText(error).c_str());
        // With the debug flag set the run goes on without a mutex; running is false here, so the
        // next check lets it pass too.
        if (!glb->debugFlag) {
            platform::ShowMessageBox("Error", CannotStartText(error), platform::MessageBoxIcon::Error);
            return kExitCannotStart;
        }
    }
    if (running && !glb->debugFlag) {
        platform::ShowMessageBox("Error", "A Tarv gaming software is already running on this computer!",
                                 platform::MessageBoxIcon::Warning);
        return 1;
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        Logger().Info("Main: Argument %ld: %s\n", static_cast<long>(i), arguments[i].c_str());
    }
    // Startup can fail with the window open or some resources loaded, so the shutdown is needed on
    // this path as well.
    if (!Startup(arguments)) {
        Logger().Info("Main: Unable to initialize installer\n");
        ShutdownInstaller();
        return 0;
    }

    // The wizard is built after the business object's Init has succeeded and is released before
    // that object. A failed Init of either skips the loop and falls through to the common
    // teardown.
    auto business = std::make_unique<InstallerBusiness>();
    std::unique_ptr<InstallerPresentation> presentation;
    if (!business->Init()) {
        Logger().Error("Main: Failed to init installer! (business)");
    } else {
        presentation = std::make_unique<InstallerPresentation>();
        if (!presentation->Init()) {
            Logger().Error("Main: Failed to init installer! (presentation)");
        } else {
            for (;;) {
                // Queued messages, xHandler and the timers come first in a pass, so the business
                // and the wizard tick with their effects already in place.
                msgcoord::Coordinator::Instance().ProcessQueue();
                xHandler();
                ::Tick now(true);
                now.Update();
                timer::Timer::Instance().Tick(now);
                if (!business->Tick()) break;
                // The wizard may end before the business does: when Stop returns true, the loop
                // goes on with a null presentation until the business's own Tick returns false.
                if (presentation && !presentation->Tick()) {
                    // The wizard has ended: its window keeps its last
                    // picture until it goes. A frame drawn without the
                    // wizard's windows would show the page half gone.
                    Render::Instance().EnableFlipScreen(false);
                    presentation.reset();
                    if (!business->Stop()) break;
                }
            }
        }
    }
    xHandler();
    presentation.reset();
    business.reset();
    ShutdownInstaller();
    return 1;
}

int Startup(const std::vector<std::string>&) {
    SetApplicationName("App.Installer");
    if (!InitClientGUI(800, 600)) return 0;
    // The callback set in Main serves up to the opening of the window; the resource files below
    // are loaded without it.
    SetLoadDataCallback(nullptr);
    LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());

    Process& process = TheProcess();
    if (!(process.mainResources = LoadCommon("xrs/gui_common_main.xrs"))) {
        // Whatever Error returns becomes Startup's result, so it has to be 0 for Main to see the
        // failure.
        return StartupLogger().Error("Startup(): Failed to load (xrs/gui_common_main.xrs)");
    }
    if (!(process.colourResources = LoadCommon("xrs/config_common_colors.xrs"))) {
        return StartupLogger().Error("StartiO(): Failed to load (xrs/config_common_colors.xrs)");
    }
    if (!(process.fontResources = LoadCommon("xrs/config_common_fonts.xrs"))) {
        return StartupLogger().Error("Startup(): Failed to load (xrs/config_common_fonts.xrs)");
    }

    SetScreenWindowPropertiesFrom(*process.mainResources, false, false, true);
    platform::SetWindowText(sglb->mainWindow, "");
    if (glb->mouse) glb->mouse->Init();
    if (glb->winCtrl) glb->winCtrl->Create();
    SetMinimumFrameTime(20);
    return 1;
}

int ShutdownInstaller() {
    Process& process = TheProcess();
    // Resetting an empty pointer does nothing, so this also works after a Startup that stopped
    // halfway. The resources go before the renderer is shut down.
    process.fontResources.reset();
    process.mainResources.reset();
    process.colourResources.reset();
    Render::Instance().Exit();
    if (glb && glb->mouse) glb->mouse->Exit();
    xCommClosedown();
    xExit();
    return 1;
}

}  // namespace installer
