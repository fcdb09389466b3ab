#pragma once
// common::SoundPlayer: the client's one sound player. It plays short named
// sounds declared in sound-define files and one piece of lobby music,
// sampled (".mp3", ".mus", ".ogg", ".wav" anywhere in the name) through a
// sample or sequenced (MIDI) through the music object. The lobby music
// pauses while a game runs and, when asked, while the window is inactive.
// Main thread only: calls from the lobby core and message delivery.
//
// A sound-define file is a resource file with a chunk "SoundDefines"; each
// item that is not a comment declares one sound, its keyword the sound's
// name and its first value the sample file:
//
//     { = SoundDefines
//      GUI_CONFIRM = sounds/gui_confirm.wav
//     }
//
// Ids in the sample container: define files take blocks of 10,000 from
// 1,000,000 in loading order (a failed file too), at most 10,000 sounds
// each; single files of LoadFile count from 3,000,000. A name is found in
// loading order, the first sound of that name.
//
// Messages received: "GameExecuter.GameLoading" and
// "SoundPlayer.MuteLobbyMusic" pause the lobby music;
// "GameExecuter.GameLoadFailed", "GameExecuter.GameExited" and
// "SoundPlayer.UnmuteLobbyMusic" let it play again, unless an argument is
// "PPSessionLimitExceeded" (a game that the session limit ended).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobbykit/export.h"

class CMilesMusic;
class CMilesSample;
class CSampleContainer;

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace common {

class LOBBYKIT_API SoundPlayer {
public:
    // The first id of the define files' blocks, the size of a block and the
    // first id of the single files.
    static constexpr unsigned long kFirstDefineFileId = 1000000;
    static constexpr unsigned long kIdsPerDefineFile = 10000;
    static constexpr unsigned long kSingleFileIdBase = 3000000;

    // One sound: its name as Play takes it and its id in the sample container.
    struct Sample {
        std::string name;
        unsigned long id;
    };
    // The sounds of one define file (the unnamed one holds LoadFile's).
    class DefineFile;

    // The process-wide player, made on first use and destroyed at exit.
    static SoundPlayer& Instance();

    SoundPlayer();
    // The player moves whole: its subscriptions, sound objects and sounds
    // go to the new object, and the old one is left empty.
    SoundPlayer(SoundPlayer&& other) noexcept;
    SoundPlayer& operator=(SoundPlayer&& other) noexcept;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    virtual ~SoundPlayer();

    // Makes the sample container, the music sample and the music object
    // (master volume 0 until Enable); false when they exist already.
    bool Init();
    // Stops and deletes the sounds, the sound objects and the temporary
    // files of SaveTemporaryFile. The settings stay.
    void Exit();

    bool LoadDefineFile(std::string file);
    bool UnloadDefineFile(std::string file);
    // One sound from one file, in the unnamed define file.
    bool LoadFile(const std::string& name, const std::string& file);

    // loop and wait go to the sample container. Without restart a sound
    // that plays is left playing. True whenever the sound exists.
    bool Play(std::string name, bool restart, bool loop, bool wait);
    void Stop(std::string name);

    // Loads (once) the lobby music; it plays as the settings and the
    // messages say, never by loading alone.
    bool LoadBackgroundMusic(std::string file);

    void Enable(bool on);
    bool IsEnabled() const { return enabled_; }
    void BackgroundMusicEnabled(bool on);
    void SetMuteWhenLostFocus(int value);

    bool SetTypeVolume(const char* type, long volume);
    bool AddTypeVolume(const char* type, long volume);
    // Further containers whose type volumes SetTypeVolume sets; not owned.
    void AddSampleContainer(CSampleContainer* container);
    void RemoveSampleContainer(CSampleContainer* container);

    // Once per frame: about every 2 seconds the focus check of sampled music.
    void Tick();

    // Copies a music file, descrambled, into a new file of a private folder
    // (mode 0600, ".mp3" when the name holds ".mp3", else ".mid") and
    // answers its full name; empty on failure. Exit deletes it.
    std::string SaveTemporaryFile(std::string file);

private:
    friend class SoundPlayerTestPeer;

    // The first sound of a name and the define file it belongs to.
    struct Found {
        unsigned long serial;
        unsigned long id;
    };

    void Subscribe();
    bool Find(const std::string& name, unsigned long& id) const;
    // Adds the sounds of a define file of the list to the name index.
    void Index(const DefineFile& file);
    void Reindex();
    // The lobby music plays (resumed or started) or pauses.
    void PlayMusic();
    void PauseMusic();
    bool MusicPlaying() const;
    void UpdateLobbyMusic();
    void CheckFocus();
    void OnPauseMusic(const std::vector<std::string>& arguments);
    void OnResumeMusic(const std::vector<std::string>& arguments);

    std::unique_ptr<msgcoord::SubscriptionHookup<SoundPlayer>> hookup_;
    std::vector<std::unique_ptr<DefineFile>> defineFiles_;
    std::unordered_map<std::string, Found> index_;
    std::unique_ptr<CSampleContainer> container_;
    std::unique_ptr<CMilesMusic> music_;
    std::unique_ptr<CMilesSample> musicSample_;
    std::string musicFile_;
    bool musicLoaded_ = false;
    bool musicIsSample_ = false;
    bool musicStarted_ = false;  // the music object has been started once
    bool muteWhenFocusLost_ = false;
    bool mutedByMessage_ = false;
    bool backgroundMusicEnabled_ = true;
    bool enabled_ = false;
    std::vector<CSampleContainer*> extraContainers_;
    unsigned long nextDefineFileId_ = kFirstDefineFileId;
    unsigned long nextSingleFileId_ = kSingleFileIdBase;
    unsigned long nextSerial_ = 0;
    std::vector<std::string> temporaryFiles_;

    // The focus check.
    long frames_ = 0;
    bool focusSeen_ = false;
    bool wasActive_ = true;
    long savedVolume_ = 0;
    long savedStatus_ = 8;
};

}  // namespace common
