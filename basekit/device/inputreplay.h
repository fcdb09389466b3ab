#pragma once
// Recording of the user's input into a text file of timed lines, and its
// replay. "K" lines hold keyboard events, "S" lines special-key states and
// "M" lines mouse states; times count milliseconds from the time base.
// Recording is off until StartRecording; the file is readable by its owner
// only, and characters typed while secret input is on are recorded as '*'.
// Main thread only.
#include <cstdint>
#include <deque>
#include <string>

#include "basekit/device/keyboardevent.h"
#include "basekit/device/replayfile.h"
#include "basekit/foundation/threads/tick.h"
#include "platform/file.h"
#include "basekit/export.h"

class BASEKIT_API InputReplay {
public:
    static InputReplay& Instance();
    InputReplay(const InputReplay&) = delete;
    InputReplay& operator=(const InputReplay&) = delete;
    virtual ~InputReplay();

    // Restarts the time base; always true.
    bool Init();
    // Closes the files, ends a replay and stops a recording.
    void Exit();
    // Each only while neither a recording nor a replay runs. A file that
    // cannot be opened is logged and the state is kept: nothing is written
    // or replayed.
    void StartRecording(const std::string& path);
    void StartPlayback(const std::string& path);
    bool IsReplaying() const { return m_replaying; }
    bool IsRecording() const { return m_recording; }

    // While on (a password field has the caret), recorded characters are
    // written as '*'.
    void SetSecretInput(bool on) { m_secretInput = on; }

    void KeyboardEventRecordCallback(KeyboardEvent& event);
    void KeyboardStateRecordCallback(SpecialKey& key, bool pressed);
    // Writes only states that differ from the last one written.
    void MouseRecordCallback(int a, int b, int c, int d);

    // The next replayed event or key state whose time has come.
    bool KeyboardEventPlaybackCallback(KeyboardEvent& out);
    bool KeyboardStatePlaybackCallback(SpecialKey& key, bool& pressed);
    // The replayed mouse state of the moment; false outside a replay or on
    // a damaged "M" line.
    bool MousePlaybackCallback(int& a, int& b, int& c, int& d);

private:
    InputReplay();

    struct TimedEvent {
        uint32_t time;
        KeyboardEvent event;
    };
    struct TimedKeyState {
        uint32_t time;
        SpecialKey key;
        bool pressed;
    };
    struct MouseState {
        int values[4];
    };

    uint32_t Elapsed() const;
    void WriteLine(const std::string& line);
    void ReadKeyboardEvents(const std::string& path);
    void ReadKeyStates(const std::string& path);

    Tick m_timeBase;
    bool m_replaying = false;
    bool m_recording = false;
    bool m_secretInput = false;
    platform::File m_recordFile;
    replayfile::LineReader m_mouseFile;
    MouseState m_lastRecordedMouse = {{-1, -1, -1, 0}};
    MouseState m_replayedMouse = {{-1, -1, -1, 0}};
    uint32_t m_nextMouseTime = 0;
    MouseState m_nextMouse = {{0, 0, 0, 0}};
    std::deque<TimedEvent> m_events;
    std::deque<TimedKeyState> m_keyStates;
};
