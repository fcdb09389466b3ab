/*
 * Plays one piece of background music at a time through the Miles library, either as a stream or
 * as a MIDI sequence. Load picks the path from the file name, has OpenMusicDevice open the drivers
 * for it, hooks up the end callback and leaves the piece ready for Start. The control methods act
 * on whichever handle is set and do nothing while m_loaded is 0. The end callbacks write m_state
 * and m_atEnd from the audio thread, and the other methods read these flags to decide what is
 * still allowed. Ticker, run once per frame, mutes and restores the sound with the application's
 * focus.
 */
#include "basekit/device/music.h"

#include <algorithm>
#include <cctype>

#include "basekit/device/milesfile.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/render.h"

unsigned long CMilesMusic::m_ulObjectCounter = 0;

namespace {

ZR_MODULE_LOG(MusicLog, "sound.music")

void DeleteNames(CLList& list) {
    // The nodes carry untyped pointers, so the names, which must come from new char[], are freed
    // here before KillAll drops the nodes that lead to them.
    for (short more = list.First(); more; more = list.Next()) delete[] static_cast<char*>(list.Get());
    list.KillAll();
}

}  // namespace

CMilesMusic::CMilesMusic() {
    // The increment stands first in the condition so that every object is counted, even when the
    // wave device is not open. Only the object that raises the count from 0 can register itself.
    if (m_ulObjectCounter++ == 0 && m_bWaveDeviceOK && sglb) sglb->music = this;
}

CMilesMusic::~CMilesMusic() {
    DeleteNames(m_files);
    CloseMusicDevice();
    if (--m_ulObjectCounter == 0 && sglb && sglb->music == this) sglb->music = nullptr;
}

void CMilesMusic::SetAtEnd(int atEnd) {
    // The state first: a reader on another thread that sees the end must
    // not see the music still playing.
    if (atEnd) m_state = 2;
    m_atEnd = atEnd;
}

// The end callbacks run on the audio thread: they only set flags.
void CMilesMusic::OnSequenceEnd(platform::HSEQUENCE seq) {
    // Miles hands over just the handle; the object comes from user data slot 0, where Load stored
    // it.
    reinterpret_cast<CMilesMusic*>(platform::AIL_sequence_user_data(seq, 0))->SetAtEnd(1);
}

void CMilesMusic::OnStreamEnd(platform::HSTREAM stream) {
    reinterpret_cast<CMilesMusic*>(platform::AIL_stream_user_data(stream, 0))->SetAtEnd(1);
}

int CMilesMusic::Load(const char* name) {
    Stop();
    if (!name) return 0;
    // The comparison ignores case. A piece already named is not opened again: it goes back to its
    // start and is marked as paused, so that Start will play it.
    if (m_hasName && xStricmp(m_name.c_str(), name) == 0) {
        Rewind();
        m_state = 0;
        m_atEnd = 0;
        return 1;
    }
    m_name = name;
    m_hasName = true;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The extension is looked for anywhere in the lowered name, not just at its end, so
    // "theme.mp3.tmp" would be streamed as well.
    if (lower.find(".mp3") != std::string::npos || lower.find(".mus") != std::string::npos) {
        if (!OpenMusicDevice(2, name)) return 0;
    } else {
        // CMiles::Load brings the file into memory as m_pFile; anything that Miles does not class
        // as XMIDI is turned down before a driver is opened.
        if (!CMiles::Load(name) || m_pFile->GetFileType() != platform::AILFILETYPE_XMIDI) return 0;
        // The buddy image is the piece's own DLS instrument set. With one, kind 1 asks for a
        // synthesiser on top of the MIDI driver; without one, kind 0 is enough.
        void* buddy = m_pFile->GetImageBuddy();
        if (!OpenMusicDevice(buddy ? 1 : 0, name)) return 0;
        m_sequence = platform::AIL_allocate_sequence_handle(m_midi);
        if (!m_sequence) return 0;
        if (buddy) {
            m_dlsFile = platform::AIL_DLS_load_memory(m_dls, buddy, 0);
            if (!m_dlsFile) return 0;
            platform::AIL_DLS_compact(m_dls);
        }
        // Zero and negative results both count as failure. As with the other early returns after
        // OpenMusicDevice, m_loaded is still 0 here, so the control methods ignore the half-built
        // piece; its handles are closed by the next OpenMusicDevice or the destructor.
        if (platform::AIL_init_sequence(m_sequence, m_pFile->GetImage(), 0) <= 0) return 0;
    }
    m_loaded = m_opened;
    if (!m_loaded) return 1;
    if (m_jukebox && m_hasFiles)
        SetVolume(static_cast<long>(m_jukeboxVolume));
    else
        SetLoopCount(0);  // single pieces repeat without end
    // The callback finds its object through the user data, so both must be set before the piece is
    // started. Nothing has been started at this point, so the order of the two calls does not
    // matter.
    if (m_stream) {
        platform::AIL_register_stream_callback(m_stream, OnStreamEnd);
        platform::AIL_set_stream_user_data(m_stream, 0, reinterpret_cast<intptr_t>(this));
    } else {
        platform::AIL_register_sequence_callback(m_sequence, OnSequenceEnd);
        platform::AIL_set_sequence_user_data(m_sequence, 0, reinterpret_cast<intptr_t>(this));
    }
    m_state = 0;
    m_atEnd = 0;
    return 1;
}

int CMilesMusic::Start(int loop, int wait) {
    if (!m_loaded) return 0;
    // A piece that is playing is left alone, and one that has reached its end is not started again
    // until Rewind or Load clears m_atEnd. Both cases still return 1.
    if (m_state != 1 && !m_atEnd) {
        if (m_stream)
            platform::AIL_start_stream(m_stream);
        else if (m_sequence)
            platform::AIL_start_sequence(m_sequence);
        else
            return 0;
        m_state = 1;
    }
    // The loop argument decides only whether wait is honoured; the number of repeats comes from
    // SetLoopCount, where 0 means without end. The wait finishes when the end callback sets
    // m_state to 2.
    if (wait && loop == 0) {
        // Only a piece that ends can be waited for.
        if (GetLoopCount() == 0) {
            MusicLog().Warning("CMilesMusic::Start: the piece repeats without end; not waiting for it.");
        } else {
            while (IsPlaying()) WaitPass();
        }
    }
    return 1;
}

int CMilesMusic::Pause() {
    if (!m_loaded) return 0;
    // A paused or stopped piece counts as success and keeps its state, so a stopped piece does not
    // become one that Resume would continue.
    if (m_state != 1) return 1;
    if (m_stream)
        platform::AIL_pause_stream(m_stream, 1);
    else if (m_sequence)
        platform::AIL_stop_sequence(m_sequence);
    else
        return 0;
    m_state = 0;
    return 1;
}

int CMilesMusic::Resume() {
    if (!m_loaded) return 0;
    // Only state 0 is resumed. A stopped piece needs Start, and a piece that has ended needs
    // Rewind first.
    if (m_state != 0 || m_atEnd) return 1;
    if (m_stream)
        platform::AIL_pause_stream(m_stream, 0);
    else if (m_sequence)
        platform::AIL_resume_sequence(m_sequence);
    else
        return 0;
    m_state = 1;
    return 1;
}

int CMilesMusic::Stop() {
    if (!m_loaded) return 0;
    // With the jukebox on and files in its folder, a piece that has not reached its end plays on,
    // although the call reports success.
    if (m_state == 2 || (m_jukebox && m_hasFiles && !m_atEnd)) return 1;
    if (m_stream) {
        // Streams are halted by pausing; the position is set back as well so that the next Start
        // begins at the beginning.
        platform::AIL_pause_stream(m_stream, 1);
        platform::AIL_set_stream_ms_position(m_stream, 0);
    } else if (m_sequence) {
        platform::AIL_end_sequence(m_sequence);
    } else {
        return 0;
    }
    m_state = 2;
    return 1;
}

int CMilesMusic::IsPlaying() { return m_loaded && m_state == 1; }

// Clearing m_atEnd matters as much as moving the position, because Start and Resume refuse a piece
// that is marked as ended.
void CMilesMusic::Rewind() {
    if (!m_loaded) return;
    if (m_stream) platform::AIL_set_stream_ms_position(m_stream, 0);
    if (m_sequence) platform::AIL_set_sequence_ms_position(m_sequence, 0);
    m_atEnd = 0;
}

int CMilesMusic::SetVolume(long v) {
    if (!m_loaded) return 0;
    if (m_stream) {
        platform::HSAMPLE s = platform::AIL_stream_sample_handle(m_stream);
        // Miles sets volume and pan in one call, so the current pan is read first and handed back
        // unchanged.
        float volume = 0.0f, pan = 0.5f;
        platform::AIL_sample_volume_pan(s, &volume, &pan);
        platform::AIL_set_sample_volume_pan(s, std::clamp(v / 255.0f, 0.0f, 1.0f), pan);
        return 1;
    }
    if (m_sequence) {
        // Sequences take 0..127, so the level is halved: 200 becomes 100 and 255 becomes 127.
        platform::AIL_set_sequence_volume(m_sequence, static_cast<int32_t>(std::clamp(v / 2, 0L, 127L)), 0);
        return 1;
    }
    return 0;
}

long CMilesMusic::GetVolume() {
    if (!m_loaded) return 0;
    if (m_stream) {
        float volume = 0.0f, pan = 0.5f;
        platform::AIL_sample_volume_pan(platform::AIL_stream_sample_handle(m_stream), &volume, &pan);
        return static_cast<long>(volume * 255.0f);
    }
    // Undoes the halving in SetVolume, which loses the lowest bit: 255 was stored as 127 and reads
    // back as 254.
    if (m_sequence) return platform::AIL_sequence_volume(m_sequence) * 2L;
    return 0;
}

int CMilesMusic::SetLoopCount(long n) {
    if (!m_loaded) return 0;
    if (n < 0) n = 0;
    // A jukebox piece has to play exactly once; if it repeated without end, its end callback would
    // not mark it as finished.
    if (m_jukebox && m_hasFiles) n = 1;
    if (m_stream) {
        platform::AIL_set_stream_loop_count(m_stream, static_cast<int32_t>(n));
        return 1;
    }
    if (m_sequence) {
        platform::AIL_set_sequence_loop_count(m_sequence, static_cast<int32_t>(n));
        return 1;
    }
    return 0;
}

long CMilesMusic::GetLoopCount() {
    if (!m_loaded) return 0;
    if (m_stream) return platform::AIL_stream_loop_count(m_stream);
    if (m_sequence) return platform::AIL_sequence_loop_count(m_sequence);
    return 0;
}

long CMilesMusic::GetStatus() {
    if (!m_loaded) return 0;
    if (m_stream) return static_cast<long>(platform::AIL_stream_status(m_stream));
    if (m_sequence) return static_cast<long>(platform::AIL_sequence_status(m_sequence));
    return 0;
}

long CMilesMusic::GetPosition() {
    if (!m_loaded) return 0;
    int32_t total = 0, current = 0;
    if (m_stream) platform::AIL_stream_ms_position(m_stream, &total, &current);
    if (m_sequence) platform::AIL_sequence_ms_position(m_sequence, &total, &current);
    return current;
}

int CMilesMusic::SetPosition(long ms) {
    if (!m_loaded) return 0;
    if (m_stream) platform::AIL_set_stream_ms_position(m_stream, static_cast<int32_t>(ms));
    if (m_sequence) platform::AIL_set_sequence_ms_position(m_sequence, static_cast<int32_t>(ms));
    return 1;
}

int CMilesMusic::OpenMusicDevice(int kind, const char* name) {
    if (!m_bWaveDeviceOK) return 0;
    // Everything from the previous piece is closed first, so m_midi is null below and the loop
    // really opens a driver.
    CloseMusicDevice();
    if (kind == 2) {
        if (!name) return 0;
        m_stream = platform::AIL_open_stream(m_hDigDriver, name, 0);
        m_opened = m_stream != nullptr;
        return m_opened;
    }
    // Tries driver 0, then driver 1, and stops at the first that opens.
    for (unsigned long index = 0; !m_midi && index < 2; ++index) {
        MusicLog().Info("CMilesMusic::OpenMusicDevice: Opening midi driver index %lu.", index);
        m_midi = platform::AIL_open_XMIDI_driver(static_cast<uint32_t>(index));
    }
    if (kind == 0) {
        m_opened = m_midi != nullptr;
        return m_opened;
    }
    m_dls = m_midi ? platform::AIL_DLS_open(m_midi, m_hDigDriver, nullptr, 0, static_cast<uint32_t>(GetRate()),
                                            GetBits(), GetChannels())
                   : nullptr;
    if (m_dls) {
        // Both fields now name the same driver. CloseMidi sees that and leaves the closing to
        // CloseDLS, so the driver is closed once.
        m_dlsMidi = m_midi;
        m_opened = 1;
        return m_opened;
    }
    CloseMidi();
    for (uint32_t index = 0; index < 2 && !m_opened; ++index) {
        platform::HMDIDRIVER midi = platform::AIL_open_XMIDI_driver(index);
        if (!midi) continue;
        m_dls = platform::AIL_DLS_open(midi, m_hDigDriver, nullptr, 0, static_cast<uint32_t>(GetRate()), GetBits(),
                                       GetChannels());
        if (m_dls) {
            m_dlsMidi = midi;
            m_opened = 1;
        } else {
            // No field keeps a driver that would not take the synthesiser, so it has to be closed
            // here.
            platform::AIL_close_XMIDI_driver(midi);
        }
    }
    return m_opened;
}

void CMilesMusic::CloseMidi() {
    if (m_sequence) {
        // The callback is removed before the handle is released, so that the audio thread no
        // longer reports an end for it.
        platform::AIL_register_sequence_callback(m_sequence, nullptr);
        platform::AIL_release_sequence_handle(m_sequence);
        m_sequence = nullptr;
    }
    if (m_midi && m_midi != m_dlsMidi) platform::AIL_close_XMIDI_driver(m_midi);
    m_midi = nullptr;
}

void CMilesMusic::CloseDLS() {
    if (m_dlsFile) {
        // The instrument set belongs to the synthesiser and must be unloaded while m_dls is still
        // open.
        platform::AIL_DLS_unload(m_dls, m_dlsFile);
        platform::AIL_DLS_compact(m_dls);
        m_dlsFile = nullptr;
    }
    if (m_dls) platform::AIL_DLS_close(m_dls, 2);
    m_dls = nullptr;
    // When CloseMidi has run first, m_midi is null, so a driver that both fields shared is closed
    // here.
    if (m_dlsMidi && m_dlsMidi != m_midi) platform::AIL_midiOutClose(m_dlsMidi);
    m_dlsMidi = nullptr;
}

void CMilesMusic::CloseStream() {
    if (!m_stream) return;
    platform::AIL_register_stream_callback(m_stream, nullptr);
    platform::AIL_close_stream(m_stream);
    m_stream = nullptr;
}

// The MIDI side goes first: the sequence is released before its driver, and CloseMidi must still
// see m_dlsMidi to know whether the driver is shared. Clearing m_loaded then turns the control
// methods into no-ops.
void CMilesMusic::CloseMusicDevice() {
    CloseMidi();
    CloseDLS();
    CloseStream();
    m_opened = 0;
    m_loaded = 0;
}

int CMilesMusic::SetExtraMusicPath(const char* path) {
    if (!path) return 0;
    // The same folder, ignoring case, is not scanned again, so files added to it since then are
    // not picked up.
    if (m_hasPath && xStricmp(m_path.c_str(), path) == 0) return 1;
    m_hasFiles = 0;
    DeleteNames(m_files);
    m_path = path;
    m_hasPath = true;
    for (const char* pattern : {"*.mp3", "*.mid", "*.xmi"}) xAddFolderContent(&m_files, path, pattern, 1, 0, 1);
    m_hasFiles = m_files.GetNumNodes() > 0;
    if (m_hasFiles && m_jukebox) Load(nullptr);
    return 1;
}

void CMilesMusic::SetJukebox(int on) {
    if (on == m_jukebox) return;
    m_jukebox = on;
    if (on && m_hasFiles) Load(nullptr);
}

void CMilesMusic::HandleAppFocus() {
    if (!m_bMuteWhenFocusLost || !glb || !glb->screen) return;
    static bool first = true;
    static bool lPrevActiveApp = true;
    static long lPrevMasterVolume = 0;
    static unsigned long ulPrevMusicState = 2;
    const bool active = Render::Instance().IsApplicationActive();
    // The first call only records the present state, so starting up does not count as a change of
    // focus. These statics are shared by all players in the process.
    if (first) {
        first = false;
        lPrevActiveApp = active;
        lPrevMasterVolume = GetMasterVolume();
    }
    if (active == lPrevActiveApp) return;
    if (active) {
        SetMasterVolume(lPrevMasterVolume);
        // Only a piece that was playing when the focus went is resumed; one paused or stopped
        // before that stays so.
        if (ulPrevMusicState == 1) Resume();
    } else {
        // The master level mutes the samples too.
        lPrevMasterVolume = GetMasterVolume();
        SetMasterVolume(0);
        // The state must be saved before Pause, which sets it to 0.
        ulPrevMusicState = m_state;
        if (ulPrevMusicState == 1) Pause();
    }
    lPrevActiveApp = active;
}

void CMilesMusic::Ticker() {
    HandleAppFocus();
    static long frames = 0;
    static int jukeboxState = 0;
    // The counter starts at 0, so the first call takes a step. With a frame time of 16 ms it is
    // then set to 2000 / 16 = 125, and the next 125 calls return here.
    if (frames-- != 0) return;
    // About every 2000 ms; a frame time of 0 (not set yet) counts as 1 ms.
    const long frameTime = glb ? std::max<long>(glb->minFrameTime, 1) : 1;
    frames = 2000 / frameTime;
    if (!m_jukebox || !m_hasFiles) return;
    switch (jukeboxState) {
    case 0:
        if (GetAtEnd()) jukeboxState = 1;
        break;
    case 1: jukeboxState = Load(nullptr) ? 2 : 3; break;
    case 2: jukeboxState = Start(0, 0) ? 0 : 3; break;
    default: break;
    }
}
