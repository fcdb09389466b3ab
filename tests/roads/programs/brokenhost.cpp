// The lobby host "casino" of the demo's broken release 2: a host that
// cannot start. It says so on its standard output and in "casino.log" of its
// working folder (the program folder), with its arguments, and ends at once
// with 1; the updater's road checks that the previous files come back.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string line = "casino: release 2 cannot start [";
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
    line += "]";
    std::printf("%s\n", line.c_str());
    if (FILE* log = std::fopen("casino.log", "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
    return 1;
}
