// The Chromium backend's pipe reader and event dispatcher on arbitrary
// bytes from the engine's side of the pipe, with a view whose client
// answers before browse both ways and calls its view from callbacks.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/browser/chromiumbackend.h"
#include "platform/image.h"

namespace {

using namespace platform::web;

// Answers the view's callbacks while the entry point plays the engine over two socket pairs. Input
// bytes are written to the event pair and Pump lets the backend read them, which can call back
// into this client. From there it loads text, moves the mouse, repaints or even destroys the view.
// One call counter drives both the browse answers and the closing.
class Client : public ViewClient {
public:
    // Points at the owner, not the view, so a reset from a callback is seen by Poke and the entry
    // point alike. It is null until CreateView has returned, and Poke does nothing before then.
    std::unique_ptr<View>* view = nullptr;
    int calls = 0;
    void OnCreated() override { Poke(); }
    void OnPaint(PaintKind, const uint8_t* pixels, int width, int height) override {
        volatile uint8_t sink = 0;
        // Samples every 997th byte, so a 64 by 48 picture (12288 bytes) costs 13 reads; the
        // volatile sink keeps them from being optimized away.
        for (int i = 0; i < width * height * 4; i += 997) sink = sink ^ pixels[i];
        (void)sink;
    }
    void OnPopupShow(bool) override {}
    void OnPopupSize(const Rect&) override {}
    void OnCursor(Cursor) override {}
    bool OnBeforeBrowse(const NavigationRequest&) override { return ++calls % 2 == 0; }
    void OnLoadEnd(const std::string&, const std::string&, int) override { Poke(); }
    // Shares the counter with OnBeforeBrowse, so the view closes when a load error brings the
    // total to a multiple of five.
    void OnLoadError(const std::string&, int, const std::string&, const std::string&) override {
        // The client may close its view from a callback.
        if (++calls % 5 == 0 && view) view->reset();
    }
    void OnCertificateError(int, const std::string&, const CertificateRecord&) override {}
    bool OnQuotaRequest(const std::string&, int64_t) override { return false; }

private:
    void Poke() {
        if (!view || !*view) return;
        (*view)->LoadString("", "<p>x", "about:blank");
        (*view)->SendMouseMove(MouseInput{1, 2, 0}, false);
        (*view)->Repaint();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SetImageLimits(512, 4u << 20);
    int commands[2], events[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) return 0;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, events) != 0) {
        close(commands[0]);
        close(commands[1]);
        return 0;
    }
    ChromiumOptions options;
    options.probeTimeoutMs = 0;  // no probe of anyone's host
    ChromiumBackend backend(options);
    // The backend gets the first end of each pair; the second ends stay here to send events and
    // read commands.
    backend.StartOnPipe(platform::File(commands[0]), platform::File(events[0]));
    Client client;
    std::unique_ptr<View> view = backend.CreateView(client, ViewOptions{64, 48, (size % 2) == 1, 30}, "http://a/");
    client.view = &view;
    char drain[65536];
    size_t at = 0;
    while (at < size) {
        // A write may take only part of the input, so the position advances by what was accepted.
        const ssize_t n = write(events[1], data + at, size - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
        backend.Pump();
        while (read(commands[1], drain, sizeof drain) == sizeof drain) {}
    }
    // Ends the event stream, so the following pumps meet a closed pipe with the view possibly
    // still open.
    close(events[1]);
    backend.Pump();
    backend.Pump();
    view.reset();
    backend.Shutdown();
    close(commands[1]);
    return 0;
}
