#pragma once
// Background music, one piece at a time: MP3 and ".mus" files as streams,
// MIDI and XMIDI pieces as sequences (through a DLS synthesiser when the
// piece brings an instrument set). A jukebox mode over a folder of music
// files is advanced by the ticker that the application frame calls once per
// frame. The first player with an open driver registers itself in the
// system globals for that.
#include <string>

#include "basekit/device/miles.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/export.h"

class BASEKIT_API CMilesMusic : public CMiles {
public:
    CMilesMusic();
    ~CMilesMusic() override;

    // Stops the piece, then loads the named one (the same name again
    // rewinds it); a null name only stops. Pieces start with Start.
    int Load(const char* name) override;
    int Start(int loop, int wait) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    int IsPlaying() override;
    void Rewind();
    // 0..255.
    int SetVolume(long v) override;
    int SetLoopCount(long n) override;
    long GetStatus() override;
    long GetVolume() override;
    long GetLoopCount() override;
    long GetPosition() override;
    int SetPosition(long ms) override;

    // The jukebox's folder ("*.mp3", "*.mid" and "*.xmi" files).
    int SetExtraMusicPath(const char* path);
    const char* GetExtraMusicPath() const { return m_hasPath ? m_path.c_str() : nullptr; }
    void SetJukebox(int on);
    int GetJukebox() const { return m_jukebox; }
    void SetJukeboxVolume(unsigned long v) { m_jukeboxVolume = v; }
    unsigned long GetJukeboxVolume() const { return m_jukeboxVolume; }
    // 0 paused, 1 playing, 2 stopped.
    void SetMusicState(unsigned long s) { m_state = s; }
    unsigned long GetMusicState() const { return m_state; }
    // Set by the end callbacks; also stops.
    void SetAtEnd(int atEnd);
    int GetAtEnd() const { return m_atEnd; }

    // Once per frame: follows the application's focus (muting while it is
    // inactive), and takes the jukebox's step about every 2000 ms.
    virtual void Ticker();

private:
    int OpenMusicDevice(int kind, const char* name);
    void CloseMusicDevice();
    void CloseMidi();
    void CloseDLS();
    void CloseStream();
    void HandleAppFocus();
    static void OnSequenceEnd(platform::HSEQUENCE seq);
    static void OnStreamEnd(platform::HSTREAM stream);

    platform::HMDIDRIVER m_midi = nullptr;
    platform::HMDIDRIVER m_dlsMidi = nullptr;
    platform::HDLSDEVICE m_dls = nullptr;
    platform::HSEQUENCE m_sequence = nullptr;
    platform::HDLSFILEID m_dlsFile = nullptr;
    platform::HSTREAM m_stream = nullptr;
    int m_opened = 0;
    int m_loaded = 0;
    volatile unsigned long m_state = 2;
    volatile int m_atEnd = 0;
    int m_hasFiles = 0;
    CLList m_files;
    std::string m_path;
    bool m_hasPath = false;
    int m_jukebox = 0;
    unsigned long m_jukeboxVolume = 150;
    std::string m_name;
    bool m_hasName = false;

    static unsigned long m_ulObjectCounter;
};
