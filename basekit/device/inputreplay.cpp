/*
 * Records keyboard events, key states and mouse states as text lines stamped with the time since
 * Init, and plays such a file back through callbacks. The first letter of a line, K, S or M, tells
 * the three kinds apart. Playback loads the K and S lines into two queues at the start but reads
 * the M lines one by one as time passes. Recording and playback exclude each other until Exit ends
 * them, and both measure time from m_timeBase.
 */
#include "basekit/device/inputreplay.h"

#include <cstdio>

#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"

namespace {

// A key number read from a replay file; numbers of no key become XKEY_NONE.
SpecialKey ReplayedKey(int number) {
    return number >= XKEY_NONE && number <= XKEY_F12 ? static_cast<SpecialKey>(number) : XKEY_NONE;
}

ZR_MODULE_LOG(Logger, "device.inputreplay")

// Recordings may hold what the user typed: the owner alone reads them.
constexpr uint32_t kRecordFileMode = 0600;
// Characters typed while secret input is on.
constexpr int kSecretCharacter = '*';
// A next mouse time that the elapsed time never exceeds.
constexpr uint32_t kNoMoreMouseRecords = 4294967295u;

} // namespace

InputReplay& InputReplay::Instance() {
    static InputReplay instance;
    return instance;
}

InputReplay::InputReplay() : m_timeBase(true) {}

InputReplay::~InputReplay() = default;

bool InputReplay::Init() {
    // Record times count from here, and starting a recording or a playback does not reset the
    // clock. A replay keeps step only if it calls this at the same point of the program as the
    // recording did.
    m_timeBase = Tick(true);
    return true;
}

void InputReplay::Exit() {
    m_recordFile = platform::File();
    m_mouseFile.Close();
    m_replaying = false;
    m_recording = false;
}

uint32_t InputReplay::Elapsed() const { return m_timeBase.Elapsed(); }

void InputReplay::StartRecording(const std::string& path) {
    if (m_replaying || m_recording) return;
    m_recording = true;
    // No real state is expected to equal this one, so the first mouse state differs from it and
    // gets written.
    m_lastRecordedMouse = {{-1, -1, -1, 0}};
    m_recordFile = platform::File::Open(path, platform::File::kWrite,
                                        platform::File::kCreate | platform::File::kTruncate, kRecordFileMode);
    if (!m_recordFile.IsOpen()) Logger().Error("Cannot open the input recording %s", path.c_str());
}

void InputReplay::WriteLine(const std::string& line) {
    // Without an open file the line is dropped, so the callbacks need no check of their own.
    if (m_recordFile.IsOpen()) m_recordFile.WriteAll(line.data(), line.size());
}

void InputReplay::KeyboardEventRecordCallback(KeyboardEvent& event) {
    if (!m_recording) return;
    // -1 marks an event without text; playback turns a negative number back into an empty string.
    int character = -1;
    std::string text = event.GetCharacter();
    if (!text.empty()) {
        int pos = 0;
        character = ConvertUTF8toUSC4Char(text, pos);
        // Only the character is masked, so the line keeps its time and press state. Special keys
        // are written as they are.
        if (m_secretInput && !event.IsSpecial()) character = kSecretCharacter;
    }
    char line[80];
    // Pressing "a" at time 1500 gives a line that begins "K:1500 1,0,97,". The longest possible
    // line has 42 characters, well within the buffer.
    std::snprintf(line, sizeof line, "K:%u %d,%d,%d,%d\r\n", Elapsed(),
                  event.GetState() == KeyboardEvent::STATE_PRESSED ? 1 : 0, event.IsSpecial() ? 1 : 0, character,
                  static_cast<int>(event.GetSpecialKey()));
    WriteLine(line);
}

void InputReplay::KeyboardStateRecordCallback(SpecialKey& key, bool pressed) {
    if (!m_recording) return;
    char line[48];
    std::snprintf(line, sizeof line, "S:%u %d,%d\r\n", Elapsed(), static_cast<int>(key), pressed ? 1 : 0);
    WriteLine(line);
}

void InputReplay::MouseRecordCallback(int a, int b, int c, int d) {
    if (!m_recording) return;
    MouseState state = {{a, b, c, d}};
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && state.values[i] == m_lastRecordedMouse.values[i];
    // Unchanged states are left out; playback fills the gap by repeating the last state until the
    // next record is due.
    if (same) return;
    m_lastRecordedMouse = state;
    char line[80];
    std::snprintf(line, sizeof line, "M:%u %d,%d,%d,%d\r\n", Elapsed(), a, b, c, d);
    WriteLine(line);
}

void InputReplay::StartPlayback(const std::string& path) {
    if (m_replaying || m_recording) return;
    m_replaying = true;
    m_events.clear();
    m_keyStates.clear();
    m_replayedMouse = {{-1, -1, -1, 0}};
    m_nextMouse = {{0, 0, 0, 0}};
    // With time 0 the first mouse call after the clock has moved takes the zero state above and
    // reads the first record from the file.
    m_nextMouseTime = 0;
    // The file is read in separate passes, one for each kind of key record, and then opened again
    // for the mouse, which keeps its own position in it.
    ReadKeyboardEvents(path);
    ReadKeyStates(path);
    if (!m_mouseFile.Open(path)) Logger().Error("Cannot open the input replay %s", path.c_str());
}

void InputReplay::ReadKeyboardEvents(const std::string& path) {
    replayfile::LineReader reader;
    if (!reader.Open(path)) return;
    std::string line;
    while (reader.ReadLine(line)) {
        uint32_t time = 0;
        int v[4];
        if (!replayfile::ParseRecord(line, 'K', time, v, 4)) continue;
        KeyboardEvent::State state = v[0] == 0   ? KeyboardEvent::STATE_RELEASED
                                     : v[0] == 1 ? KeyboardEvent::STATE_PRESSED
                                                 : KeyboardEvent::STATE_OTHER;
        std::string text;
        // A number that cannot be converted leaves the event without text rather than dropping it.
        if (v[2] >= 0 && !ConvertUSC4CharToUTF8(v[2], text)) text.clear();
        m_events.push_back({time, KeyboardEvent(state, v[1] != 0, text, ReplayedKey(v[3]))});
    }
}

void InputReplay::ReadKeyStates(const std::string& path) {
    replayfile::LineReader reader;
    if (!reader.Open(path)) return;
    std::string line;
    while (reader.ReadLine(line)) {
        uint32_t time = 0;
        int v[2];
        if (!replayfile::ParseRecord(line, 'S', time, v, 2)) continue;
        m_keyStates.push_back({time, ReplayedKey(v[0]), v[1] != 0});
    }
}

bool InputReplay::KeyboardEventPlaybackCallback(KeyboardEvent& out) {
    // One event is handed out per call, in file order, once its time is reached. A caller that
    // wants everything due has to call until this returns false.
    if (!m_replaying || m_events.empty() || m_events.front().time > Elapsed()) return false;
    out = m_events.front().event;
    m_events.pop_front();
    return true;
}

bool InputReplay::KeyboardStatePlaybackCallback(SpecialKey& key, bool& pressed) {
    if (!m_replaying || m_keyStates.empty() || m_keyStates.front().time > Elapsed()) return false;
    key = m_keyStates.front().key;
    pressed = m_keyStates.front().pressed;
    m_keyStates.pop_front();
    return true;
}

bool InputReplay::MousePlaybackCallback(int& a, int& b, int& c, int& d) {
    if (!m_replaying) return false;
    // A call moves on by one record at most. If the first record is "M:120 10,20,1,0", calls up to
    // time 120 return zeros; at 121 its values become current and the following record is read
    // ahead.
    if (Elapsed() > m_nextMouseTime) {
        m_replayedMouse = m_nextMouse;
        std::string line;
        bool found = false;
        while (m_mouseFile.ReadLine(line)) {
            if (line.size() > 1 && line[0] == 'M') {
                found = true;
                break;
            }
        }
        if (!found) {
            // After the last record its state is returned for the rest of the playback.
            m_nextMouseTime = kNoMoreMouseRecords;
        } else if (!replayfile::ParseRecord(line, 'M', m_nextMouseTime, m_nextMouse.values, 4)) {
            return false;
        }
    }
    a = m_replayedMouse.values[0];
    b = m_replayedMouse.values[1];
    c = m_replayedMouse.values[2];
    d = m_replayedMouse.values[3];
    return true;
}
