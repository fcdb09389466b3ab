#pragma once
// The installer program: its start-up, its frame loop and its end. The
// entry point prepares logging and the process globals, unpacks and splits
// the command line, keeps a single instance ("TARV_Installer_2"), opens the
// 800 x 600 window from the common resource files, creates the business
// object and the wizard and runs one frame loop until the business ends
// it. Everything runs on the main thread.
//
// Exit codes: 0 when the globals or the window cannot be made; 1 for a
// second instance and after every run of the loop; 2 when the
// single-instance mutex cannot be made (told in a box that names a full
// disk), unless the debug options let a second one run.
#include <string>
#include <vector>

namespace installer {

// The program's entry: commandLine is the text of its arguments (a packed
// line is one argument). Returns the exit code.
int WinMain(const std::string& commandLine);

// Creates the process globals, unpacks and splits the command line; 1, or
// 0 after an error box.
int InitGlobalsAndCommandLine(const std::string& commandLine);
// Frees the arguments and the process globals.
void FreeCommandLineAndGlobals();
// The split command line.
const std::vector<std::string>& Arguments();

// Debug options, single instance, start-up, the frame loop and shutdown.
int Main(const std::vector<std::string>& arguments);
// Creates and holds the single-instance mutex for the process's life; true
// when it existed already. When it cannot be made: false, and error is the
// system's error number (else 0).
bool IsInstallerAlreadyRunning(int& error);
// Opens the window and loads the common resources; 1, or 0.
int Startup(const std::vector<std::string>& arguments);
// Releases the resources and the window; 1.
int ShutdownInstaller();

}  // namespace installer
