// The installer "setupwiz": its arguments are one command line, as a
// launcher passes it (a packed line is one argument).
#include <string>
#include <vector>

#include "setupwiz/startup/commandline.h"
#include "setupwiz/startup/installer.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return installer::WinMain(installer::CommandLineOf(arguments));
}
