#pragma once
// Puts this test program first on PATH under the name "xdg-open" for the
// life of the object: started so, the program writes its arguments into
// $FAKE_PROGRAM_OUT (the stand-in of the system services' tests) instead of
// opening anything.
#include <string>

namespace testenv {

class FakeOpener {
public:
    // The folder "fakebin" and the output file go into dir.
    explicit FakeOpener(const std::string& dir);
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

private:
    std::string oldPath_;
};

} // namespace testenv
