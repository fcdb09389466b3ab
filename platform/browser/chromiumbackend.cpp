// The Chromium backend: the process and its pipe, the page targets of the
// views, and the DevTools messages turned into the views' callbacks.
#include "platform/browser/chromiumbackend.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/browser/certprobe.h"
#include "platform/browser/devtoolspipe.h"
#include "platform/browser/neterrors.h"
#include "platform/browser/screencastframe.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/image.h"
#include "platform/process.h"

namespace platform {
namespace web {

using Json = nlohmann::json;

namespace {

// The sink is made on first use and is not freed, so a line logged while static objects are being
// destroyed still finds it. It stays empty until SetWebLog fills it.
WebLogSink& LogSink() {
    static WebLogSink* sink = new WebLogSink;
    return *sink;
}

// Without a sink the line is dropped. The flag comes first: true for a problem, false for plain
// progress.
void Log(bool error, const std::string& line) {
    if (LogSink()) LogSink()(error, "ChromiumBackend: " + line);
}

// How long the end of Chromium's processes is waited for.
constexpr uint32_t kEndWaitMs = 5000;

// Reads in one pump at most this much of the pipe, so that a busy engine
// never holds the main thread for long.
constexpr size_t kMaxReadPerPump = 32u << 20;

// The name of the page function the injected script calls with the
// pointer's cursor style.
constexpr const char* kCursorBinding = "casinoCursor";

// The name of the page function that takes the focus from the page (false)
// and gives it back to the element that had it (true).
constexpr const char* kFocusFunction = "casinoFocus";

// Runs in every document before its own scripts: reports the cursor style
// under the pointer when it changes, opens drop-down lists inside the page
// (the headless shell's screencast shows no popup widget), and keeps the
// focus function.
constexpr const char* kPageScript =
    "(() => { let last = '';"
    " addEventListener('mousemove', e => {"
    "  let c = getComputedStyle(e.target).cursor;"
    "  if (c === 'auto' && e.target.matches && e.target.matches('input,textarea,[contenteditable]')) c = 'text';"
    "  if (c !== last && typeof window.casinoCursor === 'function') { last = c; window.casinoCursor(c); }"
    " }, true);"
    " try { const lists = new CSSStyleSheet();"
    "  lists.replaceSync('select, ::picker(select) { appearance: base-select; }');"
    "  document.adoptedStyleSheets = [...document.adoptedStyleSheets, lists]; } catch (e) {}"
    " let held = null;"
    " Object.defineProperty(window, 'casinoFocus', { value: on => {"
    "  if (!on) { const a = document.activeElement; if (a && a !== document.body) { held = a; a.blur(); } }"
    "  else if (held) { const h = held; held = null; if (h.isConnected) h.focus(); }"
    " } }); })();";

// A missing key, a value of another type and a j that is not an object all give an empty string.
// Callers can thus read protocol messages without checks, but can't tell absent from empty.
std::string Str(const Json& j, const char* key) {
    if (!j.is_object()) return std::string();
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes fractional numbers too, cut towards zero: 3.7 gives 3.
int64_t Int(const Json& j, const char* key, int64_t otherwise = 0) {
    if (!j.is_object()) return otherwise;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return otherwise;
    if (it->is_number_integer()) return it->get<int64_t>();
    const double d = it->get<double>();
    // The range is checked before the cast because converting a double outside int64_t is
    // undefined. NaN fails both comparisons and so gives the fallback.
    return d > -9e18 && d < 9e18 ? static_cast<int64_t>(d) : otherwise;
}

// Returns a reference into j, or to one shared null when the key is absent, so calls can be
// nested: a lookup in that null gives null again. The reference is good only as long as j lives,
// so j must not be a temporary that ends before the result is used.
const Json& Member(const Json& j, const char* key) {
    static const Json kNull;
    if (!j.is_object()) return kNull;
    auto it = j.find(key);
    return it != j.end() ? *it : kNull;
}

// Page text and addresses can hold bytes that are not UTF-8. With the replace handler those become
// U+FFFD; the default handler would throw out of Send.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Compares case and all. A string shorter than the prefix compares unequal, so no length check is
// needed.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Addresses that go through the network stack (and so are paused as
// requests); others (message:, mailto:, ...) are asked when a frame asks
// to go there.
bool IsFetchedScheme(const std::string& url) {
    // The colon belongs to each prefix, so a longer scheme that merely begins with the same
    // letters does not match.
    for (const char* scheme : {"http:", "https:", "data:", "about:", "blob:", "javascript:", "file:", "filesystem:"}) {
        if (StartsWith(url, scheme)) return true;
    }
    return false;
}

// Folds the CSS cursor names into the few shapes the client knows. Names not listed, such as
// "default" or the resize cursors, become the arrow.
Cursor CursorOf(const std::string& style) {
    if (style == "text" || style == "vertical-text") return Cursor::IBeam;
    if (style == "wait" || style == "progress") return Cursor::Wait;
    if (style == "move" || style == "all-scroll") return Cursor::SizeAll;
    if (style == "pointer") return Cursor::Hand;
    return Cursor::Arrow;
}

// DevTools has its own bit order for modifiers: Alt 1, Control 2, Meta 4, Shift 8. Control with
// Shift gives 10.
int CdpModifiers(uint32_t flags) {
    int m = 0;
    if (flags & kAltDown) m |= 1;
    if (flags & kControlDown) m |= 2;
    if (flags & kCommandDown) m |= 4;
    if (flags & kShiftDown) m |= 8;
    return m;
}

// The bits follow the DOM's buttons value, where right is 2 and middle 4. Left and middle held
// together give 5.
int CdpButtons(uint32_t flags) {
    int b = 0;
    if (flags & kLeftMouseButton) b |= 1;
    if (flags & kRightMouseButton) b |= 2;
    if (flags & kMiddleMouseButton) b |= 4;
    return b;
}

// Encodes one code point. 0x20AC takes the three-byte branch: 0xE0 with 0x2, 0x80 with 0x02, 0x80
// with 0x2C, giving E2 82 AC. Values from 0x110000 up match no branch and give an empty string.
std::string Utf8Of(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Surrogate halves are no characters by themselves and have no valid UTF-8 form.
        if (c >= 0xD800 && c < 0xE000) return std::string();
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Returns 0 even when the entry can't be removed, because a nonzero result would stop nftw and
// leave the rest of the tree in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path) == 0 ? 0 : 0; }

void RemoveTree(const std::string& folder) {
    // FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed.
    // FTW_PHYS keeps the walk from following symbolic links out of the tree. At most 16
    // descriptors are held open for it.
    if (!folder.empty()) ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The host and port of an http or https address; false for others.
bool HostOf(const std::string& url, std::string& host, uint16_t& port) {
    size_t at;
    // The default port is set first and replaced below when the address names one. When the result
    // is false, host and port may already have been written and must not be used.
    if (StartsWith(url, "https://")) {
        at = 8;
        port = 443;
    } else if (StartsWith(url, "http://")) {
        at = 7;
        port = 80;
    } else {
        return false;
    }
    const size_t end = url.find_first_of("/?#", at);
    std::string authority = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The last @ counts, so one inside the user part does not end up in the host.
    const size_t user = authority.rfind('@');
    if (user != std::string::npos) authority.erase(0, user + 1);
    size_t colon = authority.rfind(':');
    // An IPv6 address has colons of its own. The port's colon is therefore looked for again from
    // the closing bracket on, and the brackets are left out of the host.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        colon = authority.find(':', close);
    } else {
        host = authority.substr(0, colon);
    }
    if (colon != std::string::npos) {
        // A colon without digits after it is refused. The limit of five digits keeps the number
        // small enough for strtol on any platform; the range check then refuses 0 and, say, 70000.
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long value = std::strtol(digits.c_str(), nullptr, 10);
        if (value <= 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    }
    return !host.empty();
}

}  // namespace

// Replaces the sink for all engines of the process. An empty one turns logging off.
void SetWebLog(WebLogSink sink) { LogSink() = std::move(sink); }

// One view's page target and what the backend knows of it.
struct ViewState {
    ViewClient* client = nullptr;  // null once the view is gone
    // A copy, needed long after creation: the size and transparency for the set-up in Attached,
    // the frame rate and transparency for each painted frame.
    ViewOptions options;
    // The address reported when the view fails before its main frame has an entry in frames.
    std::string startUrl;
    // Empty until Chromium answers Target.createTarget. It also serves as the DevTools id of the
    // page's main frame, which FrameKey and FrameIdOf rely on.
    std::string targetId;
    // Empty until Attached. Commands of the page and its events carry it.
    std::string sessionId;
    int id = 0;
    int setUpLeft = 0;  // answers still due before the view runs
    // True once the set-up is answered, and false again while a crashed page is revived. While
    // false, Command and LoadString queue, input is dropped and most events are kept from the
    // client.
    bool created = false;
    // The entries hold the view's number and look it up again when they run, as the view may be
    // closed by then.
    std::vector<std::function<void()>> queued;  // what waits for the session

    struct Frame {
        std::string url;
        // The HTTP status of the frame's last document response; 0 when there has been none.
        int status = 0;
        // Set when the frame's document fails and cleared when its next load starts. It keeps
        // OnLoadEnd from following a failure.
        bool failed = false;
    };
    // Keyed by the DevTools frame id, for the main frame the targetId, and not by the key the
    // client uses.
    std::map<std::string, Frame> frames;
    struct Request {
        std::string frameId;
        std::string url;
    };
    // Document requests by request id. Network.loadingFailed names only the request, so its frame
    // and address are found here.
    std::map<std::string, Request> requests;

    std::set<std::string> allowed;  // new-window addresses already allowed
    Image picture;                  // the last frame, for Repaint
    // Set by Repaint and answered in the next pump. A new frame painted before that answers it
    // too.
    bool repaintDue = false;
    std::string frame;      // the newest screencast frame not painted yet (base64)
    uint64_t paintedMs = 0;  // when the last frame was painted
    bool painted = false;
    uint32_t heldButtons = 0;  // mouse buttons the page saw go down and not up
    bool reviving = false;     // a new page process loads a blank page
    Cursor cursor = Cursor::Arrow;
    // Present only while a probe runs; Pump steps it until it ends. probeCode and probeUrl belong
    // to it and are handed to the client with its result.
    std::unique_ptr<CertificateProbe> probe;
    int probeCode = 0;
    std::string probeUrl;

    // The client names the main frame kMainFrame, Chromium names it by the target's id. These two
    // translate at the border; other frames keep their DevTools id both ways.
    std::string FrameKey(const std::string& frameId) const { return frameId == targetId ? kMainFrame : frameId; }
    std::string FrameIdOf(const std::string& key) const { return key.empty() ? targetId : key; }
};

// Owns the Chromium process, its pipe and the views' states. Commands are queued by Send; Pump
// moves the bytes and hands answers to Response through pending_ and events to Event through
// sessions_. Client callbacks come out of Pump and Died, and may close views or make new ones, so
// a view is looked up again after a callback before it is used as open. Nothing here locks: the
// calls must come from one thread.
struct ChromiumBackend::Engine {
    // What to do when a command is answered. Commands that need no follow-up get no entry in
    // pending_ at all.
    enum class Kind { None, CreateTarget, Attach, Ready, SetContent, Revive };
    // The view is kept as a number because it may close before the answer comes. frame and url are
    // filled only for SetContent.
    struct Pending {
        int view = 0;
        Kind kind = Kind::None;
        std::string frame;
        std::string url;
    };

    // Covers a failed Launch as well. After an explicit Stop, process_ is 0 and profile_ empty, so
    // this one ends no process and removes no folder.
    ~Engine() { Stop(); }

    // Makes the profile folder, the two socket pairs and then the process. profile_ is set as soon
    // as the folder exists, so after a later failure the destructor removes it.
    bool Launch(const ChromiumOptions& options, std::string& error) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/casino-chromium-XXXXXX";
        // mkdtemp writes the final name over the X letters, so it needs a writable buffer with its
        // own terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            error = "can't make a profile folder in " + pattern + ": " + std::strerror(errno);
            return false;
        }
        profile_ = name.data();
        int commands[2], events[2];
        // Two pairs, one for each direction. Close-on-exec keeps the ends from leaking into other
        // programs this process starts; Chromium gets its two through the descriptor list below.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
            error = std::string("can't make the pipe: ") + std::strerror(errno);
            return false;
        }
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, events) != 0) {
            error = std::string("can't make the pipe: ") + std::strerror(errno);
            ::close(commands[0]);
            ::close(commands[1]);
            return false;
        }
        // From here the descriptors belong to File objects, so the returns below close nothing by
        // hand. engineReads and engineWrites last only until Launch returns: if we kept our copy
        // of Chromium's writing end, the pipe would not report its end when Chromium dies.
        File toEngine(commands[0]), engineReads(commands[1]), fromEngine(events[0]), engineWrites(events[1]);
        // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes to
        // descriptor 4, which is where the start below puts the two ends. The profile folder is
        // new for each start, so no running Chromium can already be using it.
        std::vector<std::string> argv = {options.program,
                                         "--remote-debugging-pipe",
                                         "--user-data-dir=" + profile_,
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-background-networking",
                                         "--disable-extensions",
                                         "--disable-sync",
                                         "--disable-3d-apis",
                                         "--disable-gpu",
                                         "--mute-audio",
                                         "--hide-scrollbars"};
        // A sandbox needs a user of its own to drop to; as root Chromium
        // refuses to start with it.
        if (::geteuid() == 0) argv.push_back("--no-sandbox");
        // The caller's switches come after ours and before the address.
        argv.insert(argv.end(), options.extraArguments.begin(), options.extraArguments.end());
        argv.push_back("about:blank");
        // Chromium's own lines (missing system services, its view of the
        // pipe closing) would only be noise in our output.
        File quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!quiet.IsOpen()) {
            error = std::string("can't open /dev/null: ") + std::strerror(errno);
            return false;
        }
        unsigned long handle = 0;
        // A group of its own: Debian's command is a script that starts the
        // real Chromium without exec, and Chromium starts its helpers; all
        // of them end together.
        if (!StartProcessGroup(options.program, argv, handle,
                               {{engineReads.Descriptor(), 3},
                                {engineWrites.Descriptor(), 4},
                                {quiet.Descriptor(), 1},
                                {quiet.Descriptor(), 2}})) {
            error = "can't start " + options.program + ": " + std::strerror(GetLastError());
            return false;
        }
        // Set only once the start has worked: EndProcesses takes 0 to mean that there is no
        // process to end.
        process_ = handle;
        pipe_ = DevToolsPipe(std::move(toEngine), std::move(fromEngine));
        // Every new target waits for us before its first request: windows
        // a page opens are closed before they fetch anything.
        Send("", "Target.setAutoAttach", Json{{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
        Log(false, "started " + options.program + " (process " + std::to_string(handle) + ")");
        return true;
    }

    // For an engine at the other end of a caller's pipe. process_ stays 0 and profile_ empty, so
    // Stop ends no process and removes no folder.
    void UsePipe(File toEngine, File fromEngine) {
        pipe_ = DevToolsPipe(std::move(toEngine), std::move(fromEngine));
        external_ = true;
    }

    // The clients are cut off before the processes are ended, so no callback reaches them from
    // here on. The views' states stay until the engine itself goes. May wait up to kEndWaitMs.
    void Stop() {
        pipe_.Close();
        for (auto& entry : views_) entry.second->client = nullptr;
        EndProcesses();
        // Only once nothing of it can write there any more.
        if (!profileInUse_) {
            RemoveTree(profile_);
        } else if (!profile_.empty()) {
            Log(true, "left the profile folder " + profile_ + ": Chromium's processes may still write there");
        }
        // Keeps a second Stop from removing or reporting the folder again.
        profile_.clear();
        dead_ = true;
    }

    // Queues one command and returns its id, the key for pending_. An empty session addresses the
    // browser itself, otherwise the page behind the session. Ids count up from 1 and are not
    // reused. Answers are handled only from Pump, so it is early enough to enter the id in
    // pending_ after this returns.
    int64_t Send(const std::string& sessionId, const std::string& method, Json params = Json::object()) {
        const int64_t id = ++nextId_;
        Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
        if (!sessionId.empty()) message["sessionId"] = sessionId;
        pipe_.Queue(Dump(message));
        return id;
    }

    // A command of a view: now when its session runs, else when it does.
    void Command(ViewState& v, const std::string& method, Json params = Json::object()) {
        if (v.created) {
            Send(v.sessionId, method, std::move(params));
            return;
        }
        // The queued command holds the number and copies of the rest. A reference to v could
        // outlive it.
        const int view = v.id;
        v.queued.push_back([this, view, method, params] {
            if (ViewState* w = Find(view)) Send(w->sessionId, method, params);
        });
    }

    // Before the view runs, the call queues itself. The frame is kept as the client's key and
    // turned into a DevTools id only when sent, since targetId may still be unknown when the
    // client asks.
    void LoadString(ViewState& v, const std::string& frame, const std::string& html, const std::string& url) {
        if (!v.created) {
            const int view = v.id;
            v.queued.push_back([this, view, frame, html, url] {
                if (ViewState* w = Find(view)) LoadString(*w, frame, html, url);
            });
            return;
        }
        pending_[Send(v.sessionId, "Page.setDocumentContent", Json{{"frameId", v.FrameIdOf(frame)}, {"html", html}})] =
            Pending{v.id, Kind::SetContent, frame, url};
    }

    // Only queues the first command; the view comes to life over later pumps: create target,
    // attach, set-up, OnCreated. The client must live until CloseView or Stop cuts it off.
    int AddView(ViewClient& client, const ViewOptions& options, const std::string& url) {
        auto state = std::make_unique<ViewState>();
        state->client = &client;
        state->options = options;
        state->startUrl = url;
        // Numbers start at 1 and are not reused, so an old number held in pending_ or a queued
        // command can't reach a newer view.
        const int view = ++nextView_;
        state->id = view;
        Json params = {{"url", "about:blank"}, {"width", options.width}, {"height", options.height}};
        pending_[Send("", "Target.createTarget", std::move(params))] = Pending{view, Kind::CreateTarget, "", ""};
        views_[view] = std::move(state);
        // The view is not created yet, so this waits in its queue until the set-up is done. With
        // an empty address it stays on the blank page.
        if (!url.empty()) Command(*views_[view], "Page.navigate", Json{{"url", url}});
        return view;
    }

    // A closed view counts as gone even while its state still waits for Sweep. Calling this after
    // a callback therefore tells whether the client closed the view in it.
    ViewState* Find(int view) {
        auto it = views_.find(view);
        return it == views_.end() || !it->second->client ? nullptr : it->second.get();
    }

    // The client is cut off at once, the state removed only when no pump is running: callers
    // further up may still hold a reference to it or be walking views_.
    void CloseView(int view) {
        auto it = views_.find(view);
        if (it == views_.end()) return;
        ViewState& v = *it->second;
        v.client = nullptr;
        // Without a target id the createTarget answer is still due, and Response closes the target
        // when it arrives. A dead engine has no one to tell.
        if (!v.targetId.empty() && !dead_) Send("", "Target.closeTarget", Json{{"targetId", v.targetId}});
        sessions_.erase(v.sessionId);
        closed_.push_back(view);
        if (pumping_ == 0) Sweep();
    }

    // Destroys the closed states. Call it only while pumping_ is 0.
    void Sweep() {
        for (int view : closed_) views_.erase(view);
        closed_.clear();
    }

    // One round: read, dispatch, paint, step probes, look for the process's end, then send.
    // Messages come before painting so that of several frames read in one round only the newest is
    // decoded.
    void Pump() {
        if (dead_) return;
        // A count and not a flag, because a callback may pump again. Only the outermost round
        // sweeps.
        ++pumping_;
        std::vector<std::string> messages;
        int error = 0;
        const DevToolsPipe::State state = pipe_.Exchange(messages, kMaxReadPerPump, error);
        // The pipe reports a running total. With 3 seen before and 5 now, the log line says 2.
        const size_t dropped = pipe_.Dropped();
        if (dropped != droppedSeen_) {
            Log(true, "dropped " + std::to_string(dropped - droppedSeen_) + " message(s) over 16 MiB");
            droppedSeen_ = dropped;
        }
        for (const std::string& message : messages) Dispatch(message);
        const uint64_t now = GetClock().MonotonicMs();
        // Callbacks in this loop may close a view, which leaves its entry in place, or add one,
        // which leaves map iterators valid. The client is checked before each step because the
        // step before may have closed the view.
        for (auto& entry : views_) {
            ViewState& v = *entry.second;
            if (v.client && !v.frame.empty() && FrameDue(v, now)) PaintFrame(v, now);
            if (v.client && v.repaintDue) {
                // Cleared before the callback, so a Repaint asked inside OnPaint counts for the
                // next round. With no picture yet the request is dropped, and the first frame will
                // paint anyway.
                v.repaintDue = false;
                if (!v.picture.pixels.empty())
                    v.client->OnPaint(PaintKind::View, v.picture.pixels.data(), v.picture.width, v.picture.height);
            }
            if (v.client && v.probe) StepProbe(v);
        }
        // Comes after the dispatch, so messages that arrived together with the end of the pipe are
        // still handled.
        if (state == DevToolsPipe::State::Ended) Died(error);
        // Chromium's own children may hold the pipe open after it died.
        ProcessStatus status;
        if (!dead_ && process_ && GetProcessStatus(process_, status) && status.ended) Died(0);
        --pumping_;
        if (pumping_ == 0) Sweep();
        // What the callbacks asked goes out in this pump.
        if (!dead_) {
            // Nothing after this call dispatches messages, hence the read limit of 0: this
            // exchange is there to send.
            messages.clear();
            if (pipe_.Exchange(messages, 0, error) == DevToolsPipe::State::Ended) Died(error);
        }
    }

    // Reports the loss to each open view once. The pipe's end and the process's end can both be
    // noticed, and the check on dead_ lets only the first through.
    void Died(int error) {
        if (dead_) return;
        Log(true, std::string("Chromium ended") + (error ? std::string(" (") + std::strerror(error) + ")" : "") +
                      "; its pages are gone");
        // Set before the callbacks, so what the clients ask of their views inside OnLoadError does
        // nothing instead of queueing for a pipe that is gone.
        dead_ = true;
        // Died can run after Pump has already lowered the count. Raising it here keeps a view
        // closed in the callback from being erased under this loop.
        ++pumping_;
        for (auto& entry : views_) {
            ViewState& v = *entry.second;
            if (!v.client) continue;
            // The address the main frame last showed, or the one the view was made with if it
            // never had an entry.
            const auto frame = v.frames.find(v.targetId);
            const std::string url = frame != v.frames.end() ? frame->second.url : v.startUrl;
            v.client->OnLoadError(kMainFrame, kErrorFailed, "net::ERR_FAILED", url);
        }
        --pumping_;
        pipe_.Close();
        EndProcesses();
    }

    // Ends the Chromium we started with every process it started, and
    // waits for them.
    void EndProcesses() {
        // Nothing to do over a caller's pipe, or when the processes were ended before.
        if (!process_) return;
        if (!EndProcessGroup(process_, kEndWaitMs)) {
            const int error = GetLastError();
            Log(true, error == ETIMEDOUT
                          ? "Chromium's processes did not end within " + std::to_string(kEndWaitMs) + " ms"
                          : std::string("Chromium's processes cannot be ended: ") + std::strerror(error));
            // Makes Stop leave the profile folder alone: a process that is still running could be
            // writing to it.
            profileInUse_ = true;
        }
        // Cleared after a failure too, so the wait is not repeated.
        process_ = 0;
    }

    void Dispatch(const std::string& text) {
        // Parsing is told not to throw; bad text comes back as a discarded value and is only
        // logged.
        Json message = Json::parse(text, nullptr, false);
        if (message.is_discarded() || !message.is_object()) {
            Log(true, "dropped a message that is not a JSON object (" + std::to_string(text.size()) + " bytes)");
            return;
        }
        // An id marks the answer to a command of ours; a message without one is an event.
        if (message.contains("id")) {
            Response(message);
            return;
        }
        const std::string method = Str(message, "method");
        const Json& params = Member(message, "params");
        const std::string sessionId = Str(message, "sessionId");
        // Events without a session come from the browser itself. Only targets coming and going
        // matter here.
        if (sessionId.empty()) {
            if (method == "Target.detachedFromTarget") Detached(Str(params, "sessionId"));
            if (method == "Target.attachedToTarget") AutoAttached(params);
            return;
        }
        auto it = sessions_.find(sessionId);
        if (it == sessions_.end()) return;  // a target closed meanwhile
        ViewState* v = Find(it->second);
        if (v) Event(*v, method, params);
    }

    void Response(const Json& message) {
        // Ids start at 1, so the fallback of -1 matches nothing. Answers to commands without an
        // entry end here, errors included.
        auto it = pending_.find(Int(message, "id", -1));
        if (it == pending_.end()) return;
        // Copied, because the erase below destroys the entry.
        const Pending pending = it->second;
        pending_.erase(it);
        ViewState* v = Find(pending.view);
        const Json& result = Member(message, "result");
        if (message.contains("error")) {
            Log(true, "a command failed: " + Str(Member(message, "error"), "message"));
            if (!v) return;
            // A part of the set-up Chromium refused leaves the rest working;
            // a view without a target or session has no page at all.
            if (pending.kind == Kind::Ready)
                Ready(pending.view, *v);
            else if (pending.kind == Kind::Revive)
                Revived(*v);
            else if (pending.kind == Kind::CreateTarget || pending.kind == Kind::Attach)
                v->client->OnLoadError(kMainFrame, kErrorFailed, "net::ERR_FAILED", v->startUrl);
            return;
        }
        if (!v) {
            // A view closed before its target was made: close the target.
            const std::string targetId = Str(result, "targetId");
            if (pending.kind == Kind::CreateTarget && !targetId.empty())
                Send("", "Target.closeTarget", Json{{"targetId", targetId}});
            return;
        }
        switch (pending.kind) {
        case Kind::CreateTarget:
            // The target exists but sends no page events yet. The flat session asked for next tags
            // its messages with a session id on this same pipe.
            v->targetId = Str(result, "targetId");
            pending_[Send("", "Target.attachToTarget", Json{{"targetId", v->targetId}, {"flatten", true}})] =
                Pending{pending.view, Kind::Attach, "", ""};
            break;
        case Kind::Attach: Attached(pending.view, *v, Str(result, "sessionId")); break;
        case Kind::Ready: Ready(pending.view, *v); break;
        case Kind::Revive: break;  // runs once the blank page is in
        case Kind::SetContent:
            // The content came from the client, so the address it gave is recorded as the frame's.
            // Later requests from that frame then report it as frameUrl, and the load end gets a
            // status of 200 as no server answered.
            v->frames[v->FrameIdOf(pending.frame)].url = pending.url;
            v->client->OnLoadEnd(pending.frame, pending.url, 200);
            break;
        case Kind::None: break;
        }
    }

    void Attached(int view, ViewState& v, const std::string& sessionId) {
        if (sessionId.empty()) return;
        v.sessionId = sessionId;
        // From here Dispatch can lead this page's events to the view.
        sessions_[sessionId] = view;
        const std::string& s = sessionId;
        // The view runs once Chromium answered all of these: by then the
        // target's first, blank page is in, and a navigation neither races
        // with it nor with the set-up inside the page's process.
        auto setUp = [&](const char* method, Json params) {
            // All of these are queued before any answer can be handled, so setUpLeft reaches its
            // full count before Ready first lowers it: 10 for an opaque view, 11 for a transparent
            // one.
            pending_[Send(s, method, std::move(params))] = Pending{view, Kind::Ready, "", ""};
            ++v.setUpLeft;
        };
        setUp("Page.enable", Json::object());
        setUp("Network.enable", Json::object());
        setUp("Runtime.enable", Json::object());
        setUp("Inspector.enable", Json::object());
        // Only documents, those of inner frames included, are held for the client's decision.
        // Images, scripts and other resources load without a stop.
        setUp("Fetch.enable",
              Json{{"patterns", Json::array({Json{{"resourceType", "Document"}, {"requestStage", "Request"}}})}});
        setUp("Runtime.addBinding", Json{{"name", kCursorBinding}});
        setUp("Page.addScriptToEvaluateOnNewDocument", Json{{"source", kPageScript}});
        setUp("Emulation.setFocusEmulationEnabled", Json{{"enabled", true}});
        // A scale factor of 1 makes one CSS pixel one pixel of the view, so mouse positions need
        // no conversion.
        setUp(
            "Emulation.setDeviceMetricsOverride",
            Json{
                {"width", v.options.width}, {"height", v.options.height}, {"deviceScaleFactor", 1}, {"mobile", false}});
        if (v.options.transparent)
            setUp("Emulation.setDefaultBackgroundColorOverride",
                  Json{{"color", Json{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
        // JPEG has no alpha: transparent views get PNG frames.
        Json screencast = {{"format", v.options.transparent ? "png" : "jpeg"},
                           {"maxWidth", v.options.width},
                           {"maxHeight", v.options.height},
                           {"everyNthFrame", 1}};
        // Quality has a meaning only for JPEG.
        if (!v.options.transparent) screencast["quality"] = 90;
        setUp("Page.startScreencast", std::move(screencast));
    }

    // Called once for each set-up answer, refused ones included, so one failed command can't keep
    // the view waiting. Only the last one goes on.
    void Ready(int view, ViewState& v) {
        if (--v.setUpLeft > 0) return;
        // Set before the callback: what the client asks inside OnCreated is sent directly, ahead
        // of what was queued earlier, the start address among it.
        v.created = true;
        v.client->OnCreated();
        // The client may have closed the view in OnCreated. Its state still exists during the
        // pump, but its queue must not run.
        if (Find(view)) RunQueued(v);
    }

    // Reached when the blank page has finished loading in the new process, or when the navigation
    // to it was refused. The client gets no second OnCreated.
    void Revived(ViewState& v) {
        v.reviving = false;
        RunQueued(v);
    }

    // The view runs (again): what was asked meanwhile goes out.
    void RunQueued(ViewState& v) {
        v.created = true;
        // created is set and the list taken out first. Otherwise a queued LoadString would queue
        // itself again, and anything added to v.queued during the loop could move the list under
        // it. The commands run in the order they were asked.
        std::vector<std::function<void()>> queued;
        queued.swap(v.queued);
        for (auto& command : queued) command();
    }

    // A new target, held before its first request. A window one of our
    // pages opened is closed (no backend opens windows; its address was
    // asked as a navigation of the opener, Page.windowOpen). Our own
    // targets go on: they have sessions of their own (Target.attachToTarget).
    void AutoAttached(const Json& params) {
        // Our own Target.attachToTarget is announced too, not waiting.
        const Json& waiting = Member(params, "waitingForDebugger");
        if (!waiting.is_boolean() || !waiting.get<bool>()) return;
        const Json& info = Member(params, "targetInfo");
        const std::string sessionId = Str(params, "sessionId");
        // An opener means that a page asked for this window.
        if (!Str(info, "openerId").empty()) {
            Send("", "Target.closeTarget", Json{{"targetId", Str(info, "targetId")}});
            return;
        }
        if (sessionId.empty()) return;
        // Resumed before detaching, since the command needs the session. This session is not in
        // sessions_, so Detached ignores the notice about its end.
        Send(sessionId, "Runtime.runIfWaitingForDebugger");
        Send("", "Target.detachFromTarget", Json{{"sessionId", sessionId}});
    }

    // Acts only on sessions of open views. CloseView takes a view's session out of the map
    // beforehand, so closing one does not come back as a page that went away.
    void Detached(const std::string& sessionId) {
        auto it = sessions_.find(sessionId);
        if (it == sessions_.end()) return;
        const int view = it->second;
        sessions_.erase(it);
        ViewState* v = Find(view);
        if (!v) return;
        Log(true, "a page went away");
        v->client->OnLoadError(kMainFrame, kErrorFailed, "net::ERR_FAILED", v->frames[v->targetId].url);
    }

    // Turns one DevTools event into state and callbacks. The order of the first branches matters:
    // screencast frames are acknowledged in any state, then a view that is not created swallows
    // the rest, and only after that do events reach the client.
    void Event(ViewState& v, const std::string& method, const Json& params) {
        if (method == "Page.screencastFrame") {
            // Unacknowledged, the screencast stops. The newest frame is
            // painted at the end of the pump, or once the view's frame rate
            // allows; frames that came between are never decoded.
            Send(v.sessionId, "Page.screencastFrameAck", Json{{"sessionId", Int(params, "sessionId")}});
            // Overwrites a frame that was not painted yet. Before the view runs, frames are
            // acknowledged but not kept.
            if (v.created) v.frame = Str(params, "data");
        } else if (!v.created) {
            // The target's first, blank page, or the one a new page process
            // starts with: nothing the client asked for.
            if (method == "Fetch.requestPaused")
                Send(v.sessionId, "Fetch.continueRequest", Json{{"requestId", Str(params, "requestId")}});
            if (v.reviving && method == "Page.frameStoppedLoading" && Str(params, "frameId") == v.targetId)
                Revived(v);
        } else if (method == "Fetch.requestPaused") {
            Paused(v, params);
        } else if (method == "Page.frameRequestedNavigation") {
            // Addresses with a fetched scheme come again as a paused request and are asked there.
            // Asking here as well would ask the client twice.
            const std::string url = Str(params, "url");
            if (IsFetchedScheme(url)) return;
            NavigationRequest request;
            request.url = url;
            request.frame = v.FrameKey(Str(params, "frameId"));
            request.frameUrl = v.frames[Str(params, "frameId")].url;
            v.client->OnBeforeBrowse(request);
            // Chromium itself loads nothing for such an address.
        } else if (method == "Page.windowOpen") {
            // Asked as a navigation of the main frame, and loaded there
            // once allowed (without asking again).
            NavigationRequest request;
            request.url = Str(params, "url");
            request.frame = kMainFrame;
            request.frameUrl = v.frames[v.targetId].url;
            request.newWindow = true;
            // OnBeforeBrowse returns true to cancel. Even when it allows the window, the client
            // may have closed the view in the call, hence the lookup before going on.
            if (request.url.empty() || v.client->OnBeforeBrowse(request) || !Find(v.id)) return;
            // Noted before the navigation is sent: Paused uses up the entry and lets this one
            // request through unasked.
            v.allowed.insert(request.url);
            Send(v.sessionId, "Page.navigate", Json{{"url", request.url}});
        } else if (method == "Network.requestWillBeSent") {
            if (Str(params, "type") != "Document") return;
            // A redirect keeps its request id, so the entry is overwritten and a later failure
            // names the address reached last.
            v.requests[Str(params, "requestId")] =
                ViewState::Request{Str(params, "frameId"), Str(Member(params, "request"), "url")};
        } else if (method == "Network.responseReceived") {
            if (Str(params, "type") != "Document") return;
            const std::string frameId = Str(params, "frameId");
            if (!frameId.empty())
                v.frames[frameId].status = static_cast<int>(Int(Member(params, "response"), "status"));
        } else if (method == "Network.loadingFailed") {
            Failed(v, params);
        } else if (method == "Page.frameStartedLoading") {
            ViewState::Frame& f = v.frames[Str(params, "frameId")];
            f.failed = false;
        } else if (method == "Page.frameNavigated") {
            const Json& frame = Member(params, "frame");
            v.frames[Str(frame, "id")].url = Str(frame, "url");
        } else if (method == "Page.frameStoppedLoading") {
            const std::string frameId = Str(params, "frameId");
            ViewState::Frame& f = v.frames[frameId];
            // The failure was already reported, or a certificate probe is running for it. The
            // client gets an error or a load end for a load, not both.
            if (f.failed) return;
            v.client->OnLoadEnd(v.FrameKey(frameId), f.url, f.status);
        } else if (method == "Page.frameDetached") {
            v.frames.erase(Str(params, "frameId"));
        } else if (method == "Runtime.bindingCalled") {
            if (Str(params, "name") != kCursorBinding) return;
            const Cursor cursor = CursorOf(Str(params, "payload"));
            // Different CSS names can fold into the same shape, so the comparison is made after
            // the conversion: going from "default" to "help" calls nobody.
            if (cursor == v.cursor) return;
            v.cursor = cursor;
            v.client->OnCursor(cursor);
        } else if (method == "Inspector.targetCrashed") {
            // A new process for the page: what the client asks meanwhile
            // (the error page) waits for it.
            Log(true, "a page's process died; starting another");
            // Both are set before OnLoadError below, so an error page the client loads in that
            // callback is queued until the blank page is in, and not overwritten by it.
            v.created = false;
            v.reviving = true;
            pending_[Send(v.sessionId, "Page.navigate", Json{{"url", "about:blank"}})] =
                Pending{v.id, Kind::Revive, "", ""};
            v.client->OnLoadError(kMainFrame, kErrorFailed, "net::ERR_FAILED", v.frames[v.targetId].url);
        }
    }

    // The first frame is due at once, and a rate of 0 or less sets no limit. A rate of 30 gives a
    // gap of 33 ms. A frame that is not due stays in v.frame until a later pump, unless a newer
    // one replaces it.
    static bool FrameDue(const ViewState& v, uint64_t now) {
        if (!v.painted || v.options.frameRate <= 0) return true;
        return now - v.paintedMs >= static_cast<uint64_t>(1000 / v.options.frameRate);
    }

    void PaintFrame(ViewState& v, uint64_t now) {
        Image image;
        const bool decoded = DecodeScreencastFrame(v.frame, v.options.transparent, image);
        // Emptied even if decoding failed, so a bad frame is not tried again in each pump. The
        // picture before it stays available for Repaint.
        v.frame.clear();
        if (!decoded) {
            Log(true, "dropped a screencast frame that does not decode");
            return;
        }
        v.picture = std::move(image);
        v.repaintDue = false;
        v.painted = true;
        v.paintedMs = now;
        v.client->OnPaint(PaintKind::View, v.picture.pixels.data(), v.picture.width, v.picture.height);
    }

    // Chromium holds the request until it is told to continue or fail. A path that answered
    // neither would leave the page loading forever.
    void Paused(ViewState& v, const Json& params) {
        const std::string requestId = Str(params, "requestId");
        const Json& request = Member(params, "request");
        const std::string frameId = Str(params, "frameId");
        NavigationRequest ask;
        ask.url = Str(request, "url");
        ask.frame = v.FrameKey(frameId);
        // The frame still shows its old document at this point, so this is the address the
        // navigation comes from.
        ask.frameUrl = v.frames[frameId].url;
        // The erase both tests and uses up the permission. It holds for one request of the main
        // frame with exactly this address; a later one is asked again.
        if (frameId == v.targetId && v.allowed.erase(ask.url)) {
            Send(v.sessionId, "Fetch.continueRequest", Json{{"requestId", requestId}});
            return;
        }
        const Json& entries = Member(request, "postDataEntries");
        if (entries.is_array()) {
            for (const Json& entry : entries) {
                std::vector<uint8_t> bytes;
                // Bodies arrive in base64 pieces, and each decodable piece becomes one entry of
                // postData.
                if (!DecodeBase64(Str(entry, "bytes"), bytes)) continue;
                ask.postData.emplace_back(bytes.begin(), bytes.end());
            }
        }
        // The answer goes out in this pump, whatever the client does.
        const bool cancel = v.client->OnBeforeBrowse(ask);
        // Only a dead engine skips the answer. If the client closed the view in the callback, its
        // state and session id still exist until Sweep and the answer is sent.
        if (dead_) return;
        if (cancel)
            Send(v.sessionId, "Fetch.failRequest", Json{{"requestId", requestId}, {"errorReason", "Aborted"}});
        else
            Send(v.sessionId, "Fetch.continueRequest", Json{{"requestId", requestId}});
    }

    void Failed(ViewState& v, const Json& params) {
        auto it = v.requests.find(Str(params, "requestId"));
        if (it == v.requests.end()) return;  // not a document
        // Copied before the entry is erased, as both callbacks need its frame and address.
        const ViewState::Request request = it->second;
        v.requests.erase(it);
        const std::string errorText = Str(params, "errorText");
        const int code = NetErrorCode(errorText);
        // Set before the certificate branch, so the frame's stop event stays quiet in both cases.
        v.frames[request.frameId].failed = true;
        // Chromium keeps the codes from -200 to -299 for certificate errors;
        // ERR_CERT_DATE_INVALID, for one, is -201.
        if (code <= -200 && code > -300) {
            // Never proceeds: the certificate page shows what the server holds.
            std::string host;
            uint16_t port = 0;
            if (!HostOf(request.url, host, port)) return;
            // Takes the place of a probe still running for an earlier refusal, whose result is
            // then not reported. The client hears of this failure only when StepProbe sees the
            // end.
            v.probe = std::make_unique<CertificateProbe>();
            v.probe->Start(host, port, probeTimeoutMs_);
            v.probeCode = code;
            v.probeUrl = request.url;
            return;
        }
        v.client->OnLoadError(v.FrameKey(request.frameId), code, errorText, request.url);
    }

    void StepProbe(ViewState& v) {
        const CertificateProbe::State state = v.probe->Step();
        if (state == CertificateProbe::State::Running) return;
        // Taken out of the view before the callback, so the probe is reported once and the view is
        // already free for another.
        std::unique_ptr<CertificateProbe> probe = std::move(v.probe);
        // A failed probe still leads to the callback, with the record left as constructed, so the
        // client learns of the refusal either way.
        CertificateRecord record;
        if (state == CertificateProbe::State::Done)
            record = probe->Record();
        else
            Log(true, "can't read the certificate of a refused server: " + probe->Error());
        v.client->OnCertificateError(v.probeCode, v.probeUrl, record);
    }

    DevToolsPipe pipe_;
    // 0 over a caller's pipe, before the start and once the processes were ended.
    unsigned long process_ = 0;
    std::string profile_;
    // A process of Chromium's may outlive the engine: its profile stays.
    bool profileInUse_ = false;
    // Set by Died and Stop and not cleared. CreateView makes a new engine instead of reviving this
    // one.
    bool dead_ = false;
    bool external_ = false;  // over a caller's pipe: never started again
    int pumping_ = 0;
    size_t droppedSeen_ = 0;
    int64_t nextId_ = 0;
    int nextView_ = 0;
    uint32_t probeTimeoutMs_ = 10000;
    // What to do with answers still due, by command id. Entries of closed views stay, so that a
    // target made too late can be closed.
    std::map<int64_t, Pending> pending_;
    // Held by pointer, so a state keeps its address while other views come and go.
    std::map<int, std::unique_ptr<ViewState>> views_;
    std::map<std::string, int> sessions_;
    // Closed views whose states wait for the end of the outermost pump.
    std::vector<int> closed_;
};

namespace {

// The handle the client owns. It holds the view's number and a weak link to the engine, so it may
// outlive both: once the engine is gone or dead, its calls do nothing.
class ChromiumView : public View {
public:
    ChromiumView(std::weak_ptr<ChromiumBackend::Engine> engine, int view) : engine_(std::move(engine)), view_(view) {}
    ~ChromiumView() override {
        if (auto engine = engine_.lock()) engine->CloseView(view_);
    }

    void LoadUrl(const std::string& frame, const std::string& url) override {
        With([&](ChromiumBackend::Engine& e, ViewState& v) {
            Json params = {{"url", url}};
            // Without a frame id DevTools navigates the main frame.
            if (!frame.empty()) params["frameId"] = frame;
            e.Command(v, "Page.navigate", std::move(params));
        });
    }
    void LoadString(const std::string& frame, const std::string& html, const std::string& url) override {
        With([&](ChromiumBackend::Engine& e, ViewState& v) { e.LoadString(v, frame, html, url); });
    }
    void Repaint() override {
        // Paints nothing itself. The next pump does, so OnPaint is not called from inside Repaint.
        With([](ChromiumBackend::Engine&, ViewState& v) { v.repaintDue = true; });
    }
    void SendKey(const KeyInput& key) override {
        With([&](ChromiumBackend::Engine& e, ViewState& v) {
            // Input is dropped and not queued while the page is not running: a key pressed for the
            // blank or crashed page should not reach a later one.
            if (!v.created) return;
            Json params = {{"modifiers", CdpModifiers(key.modifiers)},
                           {"windowsVirtualKeyCode", key.windowsKeyCode},
                           {"nativeVirtualKeyCode", key.nativeKeyCode},
                           {"isSystemKey", key.systemKey}};
            switch (key.type) {
            case KeyEventType::RawKeyDown: params["type"] = "rawKeyDown"; break;
            case KeyEventType::KeyUp: params["type"] = "keyUp"; break;
            case KeyEventType::Char: {
                params["type"] = "char";
                // For a Char event the key code field carries the character itself, not a key.
                const std::string text = Utf8Of(static_cast<uint32_t>(key.windowsKeyCode));
                params["text"] = text;
                params["unmodifiedText"] = text;
                break;
            }
            }
            // The DOM's key locations: 1 left, 2 right, 3 number pad. The pad flag wins over the
            // side flags.
            if (key.modifiers & kIsKeyPad)
                params["location"] = 3;
            else if (key.modifiers & kIsLeft)
                params["location"] = 1;
            else if (key.modifiers & kIsRight)
                params["location"] = 2;
            e.Send(v.sessionId, "Input.dispatchKeyEvent", std::move(params));
        });
    }
    void SendMouseMove(const MouseInput& mouse, bool leave) override { Mouse(mouse, "mouseMoved", "none", 0, leave); }
    void SendMouseClick(const MouseInput& mouse, MouseButton button, bool up, int) override {
        // The held set is brought up to date before the event goes out. SendCaptureLost later
        // releases what is left in it.
        With([&](ChromiumBackend::Engine&, ViewState& v) {
            if (!v.created) return;
            if (up)
                v.heldButtons &= ~ButtonFlag(button);
            else
                v.heldButtons |= ButtonFlag(button);
        });
        Mouse(mouse, up ? "mouseReleased" : "mousePressed", ButtonName(button), 1, false);
    }
    void SendMouseWheel(const MouseInput& mouse, int deltaX, int deltaY) override {
        With([&](ChromiumBackend::Engine& e, ViewState& v) {
            if (!v.created) return;
            // Our deltas are positive towards the top and left, DevTools' the other way.
            e.Send(v.sessionId, "Input.dispatchMouseEvent",
                   Json{{"type", "mouseWheel"},
                        {"x", mouse.x},
                        {"y", mouse.y},
                        {"modifiers", CdpModifiers(mouse.modifiers)},
                        {"deltaX", -deltaX},
                        {"deltaY", -deltaY}});
        });
    }
    // The headless shell's pages keep the focus of their window whatever
    // DevTools emulates: the page's script moves it off the focused element
    // and back.
    void SendFocus(bool focused) override {
        // The expression tests for the function first, so a document without it gets no script
        // error.
        With([&](ChromiumBackend::Engine& e, ViewState& v) {
            if (!v.created) return;
            e.Send(v.sessionId, "Runtime.evaluate",
                   Json{{"expression", std::string("window.") + kFocusFunction + " && window." + kFocusFunction + "(" +
                                           (focused ? "true" : "false") + ")"}});
        });
    }
    // The view no longer sees the mouse: buttons still down go up outside
    // the page, so that no drag or selection goes on.
    void SendCaptureLost() override {
        With([&](ChromiumBackend::Engine&, ViewState& v) {
            // The loop tests a copy while the view's set shrinks. Each release thus reports the
            // buttons still down: with left and right held, the left one goes up with right still
            // set, then the right one with none.
            const uint32_t held = v.heldButtons;
            for (MouseButton button : {MouseButton::Left, MouseButton::Middle, MouseButton::Right}) {
                if (!(held & ButtonFlag(button))) continue;
                v.heldButtons &= ~ButtonFlag(button);
                Mouse(MouseInput{0, 0, v.heldButtons}, "mouseReleased", ButtonName(button), 1, true);
            }
        });
    }

private:
    template <typename F>
    void With(F f) {
        // The lock keeps the engine alive until f returns, even if a call inside lets go of the
        // backend's own reference.
        auto engine = engine_.lock();
        if (!engine || engine->dead_) return;
        ViewState* v = engine->Find(view_);
        if (v) f(*engine, *v);
    }

    void Mouse(const MouseInput& mouse, const char* type, const char* button, int clickCount, bool leave) {
        With([&](ChromiumBackend::Engine& e, ViewState& v) {
            if (!v.created) return;
            // Out of the view: the page sees the pointer leave.
            const int x = leave ? -1 : mouse.x;
            const int y = leave ? -1 : mouse.y;
            e.Send(v.sessionId, "Input.dispatchMouseEvent",
                   Json{{"type", type},
                        {"x", x},
                        {"y", y},
                        {"modifiers", CdpModifiers(mouse.modifiers)},
                        {"button", button},
                        {"buttons", CdpButtons(mouse.modifiers)},
                        {"clickCount", clickCount}});
        });
    }

    static uint32_t ButtonFlag(MouseButton button) {
        return button == MouseButton::Left    ? kLeftMouseButton
               : button == MouseButton::Right ? kRightMouseButton
                                              : kMiddleMouseButton;
    }
    static const char* ButtonName(MouseButton button) {
        return button == MouseButton::Left ? "left" : button == MouseButton::Right ? "right" : "middle";
    }

    // Weak, so that a view the client still holds does not keep Chromium running after Shutdown.
    std::weak_ptr<ChromiumBackend::Engine> engine_;
    int view_;
};

}  // namespace

ChromiumBackend::ChromiumBackend(const ChromiumOptions& options) : options_(options) {}
ChromiumBackend::~ChromiumBackend() { Shutdown(); }

// engine_ is replaced only on success. A failed engine is destroyed on return, which removes the
// profile folder it had made.
bool ChromiumBackend::Start(std::string& error) {
    auto engine = std::make_shared<Engine>();
    engine->probeTimeoutMs_ = options_.probeTimeoutMs;
    if (!engine->Launch(options_, error)) return false;
    engine_ = std::move(engine);
    return true;
}

void ChromiumBackend::StartOnPipe(File toEngine, File fromEngine) {
    engine_ = std::make_shared<Engine>();
    engine_->probeTimeoutMs_ = options_.probeTimeoutMs;
    engine_->UsePipe(std::move(toEngine), std::move(fromEngine));
}

// Stop runs explicitly and not just through the destructor, because something else may hold the
// engine for a moment longer. Calling it again does nothing.
void ChromiumBackend::Shutdown() {
    if (engine_) engine_->Stop();
    engine_.reset();
}

void ChromiumBackend::Pump() {
    if (engine_) engine_->Pump();
}

// The end to wait on for input before the next Pump; -1 when there is no living engine.
int ChromiumBackend::Descriptor() const { return engine_ && !engine_->dead_ ? engine_->pipe_.ReadDescriptor() : -1; }

unsigned long ChromiumBackend::Process() const { return engine_ && !engine_->dead_ ? engine_->process_ : 0; }

std::unique_ptr<View> ChromiumBackend::CreateView(ViewClient& client, const ViewOptions& options,
                                                  const std::string& url) {
    // Checked before a dead engine is replaced, so a view of an impossible size starts no process.
    if (options.width <= 0 || options.height <= 0 || !ImageSizeAllowed(options.width, options.height)) return nullptr;
    if (!engine_) return nullptr;
    if (engine_->dead_ && !engine_->external_) {
        // The engine died: a new one for this view and those that follow.
        std::string error;
        // Views of the dead engine are not carried over: their handles find no engine any more,
        // and the clients have to create new ones.
        engine_->Stop();
        engine_.reset();
        if (!Start(error)) {
            Log(true, "can't start again: " + error);
            return nullptr;
        }
    }
    const int view = engine_->AddView(client, options, url);
    return std::make_unique<ChromiumView>(engine_, view);
}

BackendKind ChromiumKind() {
    BackendKind kind;
    kind.name = kChromiumKind;
    // An empty answer means that the backend can run; otherwise it names the program that was not
    // found in PATH.
    kind.probe = [] {
        const char* path = std::getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t at = 0;
        // For "/usr/bin:/bin" (13 characters) the parts are 0 to 8 and 9 to 13; then at becomes 14
        // and the loop ends. Without a further colon, end is the string's length, which makes the
        // last part end there.
        while (at <= folders.size()) {
            const size_t end = std::min(folders.find(':', at), folders.size());
            const std::string folder = folders.substr(at, end - at);
            if (!folder.empty() && IsExecutableFile(folder + "/" + kChromiumProgram)) return std::string();
            at = end + 1;
        }
        return std::string(kChromiumProgram);
    };
    kind.make = [] { return std::unique_ptr<Backend>(new ChromiumBackend()); };
    return kind;
}

}  // namespace web
}  // namespace platform
