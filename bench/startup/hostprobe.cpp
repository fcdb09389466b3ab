// A program that links what the casino host links, loads the libraries the
// host loads by name for the demo casino (the practice-login component and
// the wheel's game module) and returns: the start-up cost of the host's
// libraries alone, beside which the host's start to its first table frame
// is measured.
#include "demo/host/options.h"
#include "platform/dynlib.h"

int main() {
    const host::Options options = host::ParseArguments({"--practice"});
    void* login = platform::LoadLibrary("practicelogin.dll");
    void* wheel = platform::LoadLibrary("wheel.dll");
    const bool ok = options.play == host::Play::kPractice && login && wheel;
    if (wheel) platform::FreeLibrary(wheel);
    if (login) platform::FreeLibrary(login);
    return ok ? 0 : 1;
}
