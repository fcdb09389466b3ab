/*
 * Plays a web backend in memory: pages come from a table, pictures are plain colours, and what the
 * caller asks of a view is written to a record. The web and the view share one State, so the
 * record outlives the view. View calls and script calls queue actions, and Pump runs them and
 * calls the ViewClient from there. A view's first Pump creates it and loads its start address; its
 * queue waits for the next one. Callbacks may close the view or shut the web down, so the code
 * looks at Live() again before going on.
 */
#include "tests/support/scriptedweb.h"

#include <cstdio>
#include <utility>

#include "basekit/foundation/codecs/base64.h"

namespace testenv {

using namespace platform::web;

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string MouseText(const MouseInput& mouse) {
    return std::to_string(mouse.x) + "," + std::to_string(mouse.y) + " mods=" + Hex(mouse.modifiers);
}

const char* ButtonName(MouseButton button) {
    switch (button) {
    case MouseButton::Left: return "left";
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
    }
    return "?";
}

const char* KeyTypeName(KeyEventType type) {
    switch (type) {
    case KeyEventType::RawKeyDown: return "rawkeydown";
    case KeyEventType::KeyUp: return "keyup";
    case KeyEventType::Char: return "char";
    }
    return "?";
}

// Bytes are blue, green, red, alpha: 0xFF112233 gives 33 22 11 FF. Neither size may be negative,
// since the cast to size_t would make it huge.
std::vector<uint8_t> Picture(int width, int height, uint32_t argb) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = uint8_t(argb);
        pixels[i + 1] = uint8_t(argb >> 8);
        pixels[i + 2] = uint8_t(argb >> 16);
        pixels[i + 3] = uint8_t(argb >> 24);
    }
    return pixels;
}

// The value of a hex digit in either case, or -1, which DecodeDataUrl uses to tell an escape from
// a plain percent sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The page of a "data:text/html;base64," address, its base64 text
// URI-encoded; "?" for anything else.
std::string DecodeDataUrl(const std::string& url) {
    const std::string prefix = "data:text/html;base64,";
    if (url.compare(0, prefix.size(), prefix) != 0) return "?";
    std::string text;
    for (size_t i = prefix.size(); i < url.size(); ++i) {
        // "%2B" becomes 2 * 16 + 11 = 43, a plus sign. A percent sign without two hex digits after
        // it is kept as it stands.
        if (url[i] == '%' && i + 2 < url.size() && HexDigit(url[i + 1]) >= 0 && HexDigit(url[i + 2]) >= 0) {
            text += static_cast<char>(HexDigit(url[i + 1]) * 16 + HexDigit(url[i + 2]));
            i += 2;
        } else {
            text += url[i];
        }
    }
    // Base64 text is longer than what it encodes, so its own size is room enough. length goes in
    // as that room and is read back as the number of decoded bytes.
    std::vector<unsigned char> bytes(text.size());
    unsigned length = static_cast<unsigned>(bytes.size());
    if (Base64::Decode(text, bytes.data(), length) != Base64::B64_OK) return "?";
    return std::string(bytes.begin(), bytes.begin() + length);
}

// The right and bottom edges are outside: x = 10 with width 5 covers 10 to 14, and an area of
// width 0 holds no point.
bool Inside(const Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height; }

} // namespace

CertificateRecord TestCertificate() {
    CertificateRecord c;
    c.subject = "Test <Casino> & Co";
    c.issuer = "Test <Casino> & Co";
    c.serial = std::vector<uint8_t>{0x01, 0x02, 0x03};
    c.status = 0x5;
    c.validStart = WebTime{2018, 3, 5, 7, 4, 9};
    c.validExpiry = WebTime{2019, 13, 1, 0, 0, 0};
    c.derChain = {{0x30, 0x03, 0x02, 0x01, 0x05}};
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n";
    c.pemChain = {std::vector<uint8_t>(pem.begin(), pem.end())};
    return c;
}

struct ScriptedWeb::State {
    ScriptedWeb* web = nullptr;  // null once the backend shut down
    ViewClient* client = nullptr;  // null once the view is gone
    WebViewRecord record;
    std::deque<std::function<void(State&)>> actions;
    // Points at the entry in the web's pages_, not at a copy. Null after a data: address or
    // LoadString in the main frame; a navigation that fails leaves it as it was.
    const WebPage* page = nullptr;  // of the main frame
    std::map<std::string, std::string> frameUrls;
    Cursor cursor = Cursor::Arrow;

    bool Live() const { return web && client; }

    // The pixels live until this returns, so a client that needs them later must copy them in
    // OnPaint.
    void Show(uint32_t colour) {
        std::vector<uint8_t> pixels = Picture(record.options.width, record.options.height, colour);
        if (Live()) client->OnPaint(PaintKind::View, pixels.data(), record.options.width, record.options.height);
    }

    void Loaded(const std::string& frame, const std::string& url, int status) {
        // The addresses are stored before the callback, so a client that looks at the record from
        // OnLoadEnd finds the new one.
        frameUrls[frame] = url;
        if (frame.empty()) record.url = url;
        if (Live()) client->OnLoadEnd(frame, url, status);
    }

    // A frame goes to an address: data: addresses load at once, others
    // are asked first and then looked up among the pages.
    void Go(std::string frame, const std::string& url, const std::vector<std::string>& postData, bool newWindow) {
        if (!Live()) return;
        // A new window's address opens in this same view's main frame, whichever frame asked; the
        // client learns of the wish through request.newWindow.
        if (newWindow) frame = kMainFrame;
        if (url.compare(0, 5, "data:") == 0) {
            record.documents[frame] = DecodeDataUrl(url);
            if (frame.empty()) page = nullptr;
            Show(0xFFFFFFFF);
            Loaded(frame, url, 200);
            return;
        }
        NavigationRequest request;
        request.url = url;
        request.frame = frame;
        // Empty for a frame that has loaded nothing yet, as the lookup then adds an empty entry.
        request.frameUrl = frameUrls[frame];
        request.postData = postData;
        request.newWindow = newWindow;
        // True means that the client refuses the navigation, which it then gets back as an aborted
        // load, provided the callback did not end the view.
        if (client->OnBeforeBrowse(request)) {
            if (Live()) client->OnLoadError(frame, kErrorAborted, "net::ERR_ABORTED", url);
            return;
        }
        if (!Live()) return;
        auto found = web->pages_.find(url);
        if (found == web->pages_.end()) {
            client->OnLoadError(frame, kErrorNameNotResolved, "net::ERR_NAME_NOT_RESOLVED", url);
            return;
        }
        const WebPage& p = found->second;
        // A certificate error goes before an error code. Both return before the document, address
        // and picture change, so the earlier page stays in place.
        if (p.certificate) {
            client->OnCertificateError(kErrorCertAuthorityInvalid, url, *p.certificate);
            return;
        }
        if (p.errorCode) {
            client->OnLoadError(frame, p.errorCode, p.errorText, url);
            return;
        }
        record.documents[frame] = p.text;
        if (frame.empty()) {
            // Set before the paint and load callbacks, so that page already matches the picture
            // the client is given.
            page = &p;
            Show(p.colour);
        }
        Loaded(frame, url, p.status);
        // Subframes are named frame1, frame2 and so on, and follow the main frame's own load end.
        // They are reported as loaded without OnBeforeBrowse and without an entry in documents.
        for (size_t i = 0; frame.empty() && i < p.subFrames.size(); ++i)
            Loaded("frame" + std::to_string(i + 1), p.subFrames[i], 200);
    }

    void Input(const std::string& text) { record.input.push_back(text); }
};

class ScriptedView : public View {
public:
    explicit ScriptedView(std::shared_ptr<ScriptedWeb::State> state) : state_(std::move(state)) {}
    ~ScriptedView() override {
        // Ends the callbacks: Pump skips a state without a client, and actions still queued are
        // not run.
        state_->client = nullptr;
        state_->record.closed = true;
    }

    void LoadUrl(const std::string& frame, const std::string& url) override {
        // Noted at the call, even after a shutdown, when Later drops the load itself.
        state_->record.loads.push_back("url " + frame + " " + url);
        Later([frame, url](ScriptedWeb::State& s) { s.Go(frame, url, {}, false); });
    }
    void LoadString(const std::string& frame, const std::string& html, const std::string& url) override {
        state_->record.loads.push_back("string " + frame + " " + url);
        Later([frame, html, url](ScriptedWeb::State& s) {
            // The text is taken as given and url merely names it: no page is looked up and
            // OnBeforeBrowse is not asked.
            s.record.documents[frame] = html;
            if (frame.empty()) s.page = nullptr;
            s.Show(0xFFFFFFFF);
            s.Loaded(frame, url, 200);
        });
    }
    void Repaint() override {
        ++state_->record.repaints;
        // The page is looked at when the action runs, so a load queued earlier decides the colour.
        Later([](ScriptedWeb::State& s) { s.Show(s.page ? s.page->colour : 0xFFFFFFFF); });
    }
    void SendKey(const KeyInput& key) override {
        Record(std::string("key ") + KeyTypeName(key.type) + " code=" + std::to_string(key.windowsKeyCode) +
               " native=" + Hex(uint32_t(key.nativeKeyCode)) + " sys=" + (key.systemKey ? "1" : "0") +
               " mods=" + Hex(key.modifiers));
    }
    void SendMouseMove(const MouseInput& mouse, bool leave) override {
        Record((leave ? "leave " : "move ") + MouseText(mouse));
        if (leave || !Ready()) return;
        Later([mouse](ScriptedWeb::State& s) {
            Cursor cursor = Cursor::Arrow;
            for (size_t i = 0; s.page && i < s.page->links.size(); ++i) {
                if (Inside(s.page->links[i].area, mouse.x, mouse.y)) cursor = Cursor::Hand;
            }
            // Reported on a change alone: two moves over the same link give one OnCursor, and a
            // first move beside the links gives none.
            if (cursor != s.cursor && s.Live()) {
                s.cursor = cursor;
                s.client->OnCursor(cursor);
            }
        });
    }
    void SendMouseClick(const MouseInput& mouse, MouseButton button, bool up, int clickCount) override {
        Record(std::string("click ") + ButtonName(button) + (up ? " up " : " down ") + MouseText(mouse) +
               " count=" + std::to_string(clickCount));
        // The release of the left button follows a link; other clicks are just recorded.
        if (!Ready() || !up || button != MouseButton::Left) return;
        Later([mouse](ScriptedWeb::State& s) {
            for (size_t i = 0; s.page && i < s.page->links.size(); ++i) {
                // A copy, because Go replaces the page and runs callbacks while it still uses the
                // link's strings. The first link that holds the point wins.
                const WebLink link = s.page->links[i];
                if (Inside(link.area, mouse.x, mouse.y)) return s.Go(kMainFrame, link.target, link.postData, link.newWindow);
            }
        });
    }
    void SendMouseWheel(const MouseInput& mouse, int deltaX, int deltaY) override {
        Record("wheel " + MouseText(mouse) + " dx=" + std::to_string(deltaX) + " dy=" + std::to_string(deltaY));
    }
    void SendFocus(bool focused) override { Record(focused ? "focus 1" : "focus 0"); }
    void SendCaptureLost() override { Record("capturelost"); }

private:
    bool Ready() const { return state_->web && state_->record.created; }
    // Input reaches a view that runs; before that it is dropped.
    void Record(const std::string& text) {
        if (Ready()) state_->Input(text);
    }
    // Unlike input, actions are accepted before the view is created and wait in the queue.
    void Later(std::function<void(ScriptedWeb::State&)> action) {
        if (state_->web) state_->actions.push_back(std::move(action));
    }

    std::shared_ptr<ScriptedWeb::State> state_;
};

ScriptedWeb::ScriptedWeb() = default;

ScriptedWeb::~ScriptedWeb() { Shutdown(); }

bool ScriptedWeb::Start(std::string& error) {
    // A text in failStart makes the start fail with it; started stays false, so CreateView returns
    // null.
    if (!failStart.empty()) {
        error = failStart;
        return false;
    }
    started = true;
    return true;
}

void ScriptedWeb::Shutdown() {
    if (started) shutDown = true;
    // Cuts the views off from the web, which they may outlive. Running this again from the
    // destructor changes nothing more.
    for (auto& state : views_) state->web = nullptr;
}

std::unique_ptr<View> ScriptedWeb::CreateView(ViewClient& client, const ViewOptions& options, const std::string& url) {
    // A size of 0 is accepted. No callback comes from here; the client hears of the view in the
    // next Pump.
    if (!started || shutDown || options.width < 0 || options.height < 0) return nullptr;
    auto state = std::make_shared<State>();
    state->web = this;
    state->client = &client;
    state->record.options = options;
    state->record.startUrl = url;
    views_.push_back(state);
    return std::make_unique<ScriptedView>(state);
}

void ScriptedWeb::Pump() {
    ++pumps;
    // Views made or closed by the callbacks of this pump wait for the next.
    const std::vector<std::shared_ptr<State>> views = views_;
    for (const auto& state : views) {
        if (!state->Live()) continue;
        if (!state->record.created) {
            // Set before OnCreated, so that input sent from within that callback is recorded
            // rather than dropped.
            state->record.created = true;
            state->client->OnCreated();
            state->Go(kMainFrame, state->record.startUrl, {}, false);
            continue;
        }
        std::deque<std::function<void(State&)>> due;
        // Actions queued by these callbacks land in the emptied queue and run in the next Pump, so
        // a client that repaints on every paint cannot keep this loop going forever.
        due.swap(state->actions);
        for (auto& action : due) {
            if (!state->Live()) break;
            action(*state);
        }
    }
}

// The index is the order of creation. Closed views keep their place, so their records can still be
// read; an index out of range throws.
WebViewRecord& ScriptedWeb::View(size_t index) { return views_.at(index)->record; }

void ScriptedWeb::Later(size_t index, std::function<void(State&)> action) {
    views_.at(index)->actions.push_back(std::move(action));
}

void ScriptedWeb::ShowPopup(size_t index, const Rect& area, uint32_t colour) {
    Later(index, [area, colour](State& s) {
        // Pump has checked Live() just before the action, so the first callback needs no check,
        // but those after it do.
        s.client->OnPopupShow(true);
        if (!s.Live()) return;
        s.client->OnPopupSize(area);
        std::vector<uint8_t> pixels = Picture(area.width, area.height, colour);
        if (s.Live()) s.client->OnPaint(PaintKind::Popup, pixels.data(), area.width, area.height);
    });
}

void ScriptedWeb::HidePopup(size_t index) {
    Later(index, [](State& s) { s.client->OnPopupShow(false); });
}

// The size is the caller's and need not match the view's options.
void ScriptedWeb::Paint(size_t index, PaintKind kind, int width, int height, uint32_t colour) {
    Later(index, [kind, width, height, colour](State& s) {
        std::vector<uint8_t> pixels = Picture(width, height, colour);
        s.client->OnPaint(kind, pixels.data(), width, height);
    });
}

void ScriptedWeb::SetCursor(size_t index, Cursor cursor) {
    Later(index, [cursor](State& s) { s.client->OnCursor(cursor); });
}

void ScriptedWeb::RequestQuota(size_t index, int64_t bytes) {
    // Asked for the main frame's address at the time of the Pump; the answer is in the record
    // after it.
    Later(index, [bytes](State& s) { s.record.quotaAnswers.push_back(s.client->OnQuotaRequest(s.record.url, bytes)); });
}

void ScriptedWeb::OpenWindow(size_t index, const std::string& url) {
    Later(index, [url](State& s) { s.Go(kMainFrame, url, {}, true); });
}

void ScriptedWeb::Navigate(size_t index, const std::string& frame, const std::string& url,
                           const std::vector<std::string>& postData) {
    // Goes the way of LoadUrl but adds nothing to record.loads, and can carry post data, which the
    // client sees in OnBeforeBrowse.
    Later(index, [frame, url, postData](State& s) { s.Go(frame, url, postData, false); });
}

} // namespace testenv
