/*
 * Plays lobby sounds by name and one piece of lobby music, and follows messages, switches and
 * window focus to decide when that music is heard. Init creates the sample container and the two
 * music objects that the loading calls need, and Exit releases them. Loading a sound gives it a
 * number in the container and enters its name in an index; Play and Stop look the number up there.
 * Music runs either as a sample or through the separate music object, chosen by file type at
 * loading, and later music calls branch on that choice. Tick must be called regularly for the
 * focus check of sampled music.
 */
#include "lobbykit/sound/soundplayer.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <unordered_set>

#include "basekit/device/miles.h"
#include "basekit/device/milessample.h"
#include "basekit/device/music.h"
#include "basekit/device/samplecontainer.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/render.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"
#include "platform/namedfile.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.soundplayer")

constexpr unsigned long kContainerCapacity = 110;
constexpr long kPlaying = 4;  // the sound library's status of a playing sample
constexpr long kStopped = 8;
constexpr long kFocusCheckMs = 2000;
// Music files are read whole into memory; larger ones are refused.
constexpr uint64_t kMaxMusicFile = 256ull * 1024 * 1024;
// The folder of SaveTemporaryFile's files inside the user's object folder.
constexpr char kTemporaryFolder[] = "soundplayer";
// A resume message that carries this argument leaves the lobby music paused, see OnResumeMusic.
constexpr char kSessionLimitExceeded[] = "PPSessionLimitExceeded";

// The character goes through unsigned char because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII letters.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Loading and unloading both map names through here, so a define file is compared under its
// language name and not under the name the caller gave.
std::string LanguageFile(const std::string& name) { return LanguageHandler::Instance().GetLanguageFilename(name); }

}  // namespace

// The sounds of one define file in loading order, with the next free id of
// its block. Deleting it forgets the sounds; their samples stay in the
// container.
class SoundPlayer::DefineFile {
public:
    DefineFile(std::string name, unsigned long firstId, unsigned long serial)
        : fileName_(std::move(name)), nextId_(firstId), serial_(serial) {}
    virtual ~DefineFile() = default;

    const std::string& FileName() const { return fileName_; }
    unsigned long NextId() const { return nextId_; }
    unsigned long Serial() const { return serial_; }
    const std::vector<Sample>& Samples() const { return samples_; }
    bool Has(const std::string& name) const { return names_.count(name) != 0; }

    // Loads the sample under the next id and records the sound.
    bool Add(CSampleContainer& container, const std::string& name, const char* file) {
        // The container takes the language copy of the file.
        if (!container.Load(nextId_, file, nullptr)) return false;
        // The sound is recorded only after the container took it. A failed load leaves the id free
        // for the next sound, so with a first id of 100 and three loaded sounds the ids are 100 to
        // 102 and NextId gives 103.
        samples_.push_back({name, nextId_});
        names_.insert(name);
        ++nextId_;
        return true;
    }

    // Reads the file's "SoundDefines" and loads every sound it declares. A
    // failure leaves the samples loaded so far in the container.
    bool Load(CSampleContainer& container) {
        CResData data;
        if (!data.Load(fileName_.c_str())) {
            return Logger().Error("DefineFile::Load: Failed to load xrs-file(%s)", fileName_.c_str());
        }
        data.MainChunk();
        if (!data.EnterChunk("SoundDefines", false)) {
            return Logger().Error(
                "DefineFile::Load: Invalid sound-defines xrs-file(%s) unable to enter chunk \"SoundDefines\"",
                fileName_.c_str());
        }
        for (long more = data.FirstItem(); more && data.ItemExists(); more = data.NextItem()) {
            if (data.IsComment()) continue;
            const char* keyword = data.GetKeyword();
            const char* value = data.GetString(0);
            // An item without a keyword or without a first value declares no sound and is passed
            // over, without failing the file.
            if (!keyword || !value) continue;
            if (Has(keyword)) {
                return Logger().Error("DefineFile::Load: Duplicate id(%s) in sound-defines file(%s)", keyword,
                                      fileName_.c_str());
            }
            // More would take ids of the next file's block.
            if (samples_.size() == kIdsPerDefineFile) {
                return Logger().Error("DefineFile::Load: More than %lu sounds in sound-defines file(%s)",
                                      kIdsPerDefineFile, fileName_.c_str());
            }
            if (!Add(container, keyword, value)) {
                return Logger().Error("DefineFile::Load: Unable to load sample(%s)", value);
            }
        }
        data.ExitChunk();
        return true;
    }

private:
    // Empty for the one entry that collects the sounds loaded singly by LoadFile.
    std::string fileName_;
    unsigned long nextId_;
    unsigned long serial_;  // its place in the loading order
    std::vector<Sample> samples_;
    // The same names as in samples_, kept for the duplicate test. A name must be unique within one
    // define file but may occur again in another.
    std::unordered_set<std::string> names_;
};

SoundPlayer& SoundPlayer::Instance() {
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer() { Subscribe(); }

SoundPlayer::SoundPlayer(SoundPlayer&& other) noexcept { *this = std::move(other); }

// Releases what this object holds before taking over the other's state. The extra containers move
// as bare pointers, since they belong to their callers.
SoundPlayer& SoundPlayer::operator=(SoundPlayer&& other) noexcept {
    if (this == &other) return *this;
    Exit();
    defineFiles_ = std::move(other.defineFiles_);
    index_ = std::move(other.index_);
    container_ = std::move(other.container_);
    music_ = std::move(other.music_);
    musicSample_ = std::move(other.musicSample_);
    musicFile_ = std::move(other.musicFile_);
    musicLoaded_ = other.musicLoaded_;
    musicIsSample_ = other.musicIsSample_;
    musicStarted_ = other.musicStarted_;
    muteWhenFocusLost_ = other.muteWhenFocusLost_;
    mutedByMessage_ = other.mutedByMessage_;
    backgroundMusicEnabled_ = other.backgroundMusicEnabled_;
    enabled_ = other.enabled_;
    extraContainers_ = std::move(other.extraContainers_);
    nextDefineFileId_ = other.nextDefineFileId_;
    nextSingleFileId_ = other.nextSingleFileId_;
    nextSerial_ = other.nextSerial_;
    temporaryFiles_ = std::move(other.temporaryFiles_);
    frames_ = other.frames_;
    focusSeen_ = other.focusSeen_;
    wasActive_ = other.wasActive_;
    savedVolume_ = other.savedVolume_;
    savedStatus_ = other.savedStatus_;
    // The subscriptions move: the old object hears nothing any more.
    other.hookup_.reset();
    // A hookup is built around the address of its object, so it cannot be handed over. A newly
    // constructed object subscribes here, while an assigned one keeps the subscriptions it has.
    if (!hookup_) Subscribe();
    return *this;
}

// Defined here and not in the header because destroying the list of define files needs the
// complete DefineFile type, which exists only in this file.
SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::Subscribe() {
    hookup_ = std::make_unique<msgcoord::SubscriptionHookup<SoundPlayer>>(this);
    hookup_->Subscribe("GameExecuter.GameLoading", &SoundPlayer::OnPauseMusic);
    hookup_->Subscribe("SoundPlayer.MuteLobbyMusic", &SoundPlayer::OnPauseMusic);
    hookup_->Subscribe("GameExecuter.GameLoadFailed", &SoundPlayer::OnResumeMusic);
    hookup_->Subscribe("GameExecuter.GameExited", &SoundPlayer::OnResumeMusic);
    hookup_->Subscribe("SoundPlayer.UnmuteLobbyMusic", &SoundPlayer::OnResumeMusic);
}

// Refuses a second call while a container exists, since a new container would drop the loaded
// samples. The objects are created without exceptions, so running out of memory gives false.
bool SoundPlayer::Init() {
    if (container_) return false;
    container_.reset(new (std::nothrow) CSampleContainer(kContainerCapacity));
    musicSample_.reset(new (std::nothrow) CMilesSample);
    music_.reset(new (std::nothrow) CMilesMusic);
    if (!container_ || !musicSample_ || !music_) return false;
    // The music object starts silent; Enable(true) raises it to 255.
    music_->SetMasterVolume(0);
    return true;
}

// Silences the container before its samples go away. The temporary files are deleted last, after
// the music objects that may still have one open are gone.
void SoundPlayer::Exit() {
    if (container_) container_->Enable(0);
    defineFiles_.clear();
    index_.clear();
    container_.reset();
    musicSample_.reset();
    music_.reset();
    for (const std::string& file : temporaryFiles_) platform::RemoveFile(file);
    temporaryFiles_.clear();
}

// ---- sounds ----

void SoundPlayer::Index(const DefineFile& file) {
    for (const Sample& sample : file.Samples()) {
        auto found = index_.find(sample.name);
        // A file earlier in the list keeps the name.
        if (found == index_.end())
            index_.emplace(sample.name, Found{file.Serial(), sample.id});
        else if (found->second.serial > file.Serial())
            found->second = Found{file.Serial(), sample.id};
    }
}

// Needed after an unload: a name that the removed file owned may also be declared by a later file,
// whose sound was hidden until then and must now be found.
void SoundPlayer::Reindex() {
    index_.clear();
    for (const auto& file : defineFiles_) Index(*file);
}

bool SoundPlayer::Find(const std::string& name, unsigned long& id) const {
    auto found = index_.find(name);
    if (found == index_.end()) return false;
    id = found->second.id;
    return true;
}

bool SoundPlayer::LoadDefineFile(std::string file) {
    if (!container_) return false;
    const std::string name = LanguageFile(file);
    for (const auto& loaded : defineFiles_) {
        if (loaded->FileName() == name) return Logger().Error("LoadDefineFile: Already loaded.(%s)", file.c_str());
    }
    auto defineFile = std::make_unique<DefineFile>(name, nextDefineFileId_, nextSerial_++);
    // A failed file takes its block too: its samples stay in the container
    // under those ids, and a taken id is never loaded again.
    nextDefineFileId_ += kIdsPerDefineFile;
    // On failure the new entry is dropped before it reaches the index or the list, so none of its
    // sounds can be played by name and the same file may be tried again under a fresh block of
    // ids.
    if (!defineFile->Load(*container_)) return false;
    Index(*defineFile);
    defineFiles_.push_back(std::move(defineFile));
    return true;
}

bool SoundPlayer::UnloadDefineFile(std::string file) {
    const std::string name = LanguageFile(file);
    for (auto it = defineFiles_.begin(); it != defineFiles_.end(); ++it) {
        if ((*it)->FileName() != name) continue;
        // A new unnamed file goes on after the ids this one took.
        if (name.empty()) nextSingleFileId_ = (*it)->NextId();
        defineFiles_.erase(it);
        Reindex();
        return true;
    }
    return false;
}

// Adds one sound to the unnamed define file, which is created on first use and keeps the serial it
// got then. The duplicate test covers only this unnamed file.
bool SoundPlayer::LoadFile(const std::string& name, const std::string& file) {
    if (!container_) return false;
    DefineFile* single = nullptr;
    for (const auto& loaded : defineFiles_) {
        if (loaded->FileName().empty()) {
            single = loaded.get();
            break;
        }
    }
    if (!single) {
        defineFiles_.push_back(std::make_unique<DefineFile>(std::string(), nextSingleFileId_, nextSerial_++));
        single = defineFiles_.back().get();
    }
    bool loaded = false;
    if (single->Has(name)) {
        Logger().Error("LoadFile: Duplicate id(%s) in sound-defines file(%s)", name.c_str(), file.c_str());
    } else if (!single->Add(*container_, name, file.c_str())) {
        Logger().Error("LoadFile: Unable to load sample(%s)", file.c_str());
    } else {
        loaded = true;
    }
    if (!loaded) {
        return Logger().Error("LoadFile: Failed to load sample. id(%s), filename(%s)", name.c_str(), file.c_str());
    }
    // The unnamed file may be older than a define file that has the same name. With serial 0
    // against 1 the new sound takes the name over; with serial 1 against 0 it is loaded, but Play
    // still finds the older one. The sound just added is the last in the list.
    auto found = index_.find(name);
    if (found == index_.end() || found->second.serial > single->Serial()) {
        index_[name] = Found{single->Serial(), single->Samples().back().id};
    }
    return true;
}

// False means that the name is unknown. Without restart, a sound that is already playing is left
// alone and the call still succeeds.
bool SoundPlayer::Play(std::string name, bool restart, bool loop, bool wait) {
    unsigned long id = 0;
    if (!Find(name, id)) return false;
    if (!container_) return true;
    if (!restart && container_->IsPlaying(id, 1)) return true;
    container_->Play(id, loop, wait);
    return true;
}

void SoundPlayer::Stop(std::string name) {
    unsigned long id = 0;
    if (container_ && Find(name, id) && container_->IsPlaying(id, 1)) container_->Stop(id);
}

// ---- lobby music ----

bool SoundPlayer::LoadBackgroundMusic(std::string file) {
    // One piece is loaded at a time: while one is marked as loaded, a further call is refused and
    // changes nothing.
    if (file.empty() || musicLoaded_ || !musicSample_ || !music_) return false;
    const std::string lower = Lower(file);
    bool sampled = false;
    // The type is found anywhere in the lower-case name, so "Theme.OGG" becomes a sample, while
    // "lobby.mid" matches none of the four and goes to the music object.
    for (const char* kind : {".mp3", ".mus", ".ogg", ".wav"})
        sampled = sampled || lower.find(kind) != std::string::npos;
    const std::string name = LanguageFile(file);
    const int loaded = sampled ? musicSample_->Load(name.c_str()) : music_->Load(name.c_str());
    if (!loaded) return false;
    musicIsSample_ = sampled;
    musicLoaded_ = true;
    // The new piece has not been started yet, so the first PlayMusic must call Start and not
    // Resume.
    musicStarted_ = false;
    musicFile_ = file;
    return true;
}

bool SoundPlayer::MusicPlaying() const {
    if (musicIsSample_) return musicSample_ && musicSample_->IsPlaying();
    return music_ && music_->IsPlaying();
}

void SoundPlayer::PlayMusic() {
    if (musicIsSample_) {
        if (!musicSample_) return;
        if (musicSample_->GetStatus() == kPlaying)
            musicSample_->Resume();
        else
            musicSample_->Start(1, 0);
        return;
    }
    if (!music_) return;
    // A piece is started once; Resume only continues a started one.
    if (musicStarted_) {
        music_->Resume();
    } else {
        // A start that fails leaves the flag false, so the next PlayMusic tries to start again.
        musicStarted_ = music_->Start(1, 0) != 0;
    }
}

void SoundPlayer::PauseMusic() {
    // Also stands in for the null checks: MusicPlaying is true only when the object used below
    // exists.
    if (!MusicPlaying()) return;
    if (musicIsSample_)
        musicSample_->Pause();
    else
        music_->Pause();
}

// Applies the two switches, which must both be on for music to play. While a message holds the
// music muted nothing happens here; the switches are read again when the resume message arrives.
void SoundPlayer::UpdateLobbyMusic() {
    if (mutedByMessage_ || !musicLoaded_) return;
    if (backgroundMusicEnabled_ && enabled_)
        PlayMusic();
    else
        PauseMusic();
}

void SoundPlayer::OnPauseMusic(const std::vector<std::string>&) {
    if (musicLoaded_) PauseMusic();
    // Set even when no music is loaded, so that a piece loaded during a game stays quiet until a
    // resume message. It is a flag and not a count: one resume message ends the mute after several
    // pause messages.
    mutedByMessage_ = true;
}

void SoundPlayer::OnResumeMusic(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), kSessionLimitExceeded) != arguments.end()) return;
    if (musicLoaded_ && enabled_ && backgroundMusicEnabled_) PlayMusic();
    mutedByMessage_ = false;
}

void SoundPlayer::Enable(bool on) {
    if (music_) music_->SetMasterVolume(on ? 255 : 0);
    // Must be stored before the update below, which reads it.
    enabled_ = on;
    UpdateLobbyMusic();
}

void SoundPlayer::BackgroundMusicEnabled(bool on) {
    backgroundMusicEnabled_ = on;
    UpdateLobbyMusic();
}

void SoundPlayer::SetMuteWhenLostFocus(int value) {
    // Only a value above 0 turns on the focus check here, while the sound library gets the value
    // as given.
    muteWhenFocusLost_ = value > 0;
    CMiles::SetMuteWhenFocusLost(value);
}

// ---- volumes ----

bool SoundPlayer::SetTypeVolume(const char* type, long volume) {
    if (!container_) return false;
    // The extra containers come first, and one that refuses ends the call before the player's own
    // container is changed.
    for (CSampleContainer* extra : extraContainers_) {
        if (!extra->SetTypeVolume(type, volume)) return false;
    }
    return container_->SetTypeVolume(type, volume) != 0;
}

bool SoundPlayer::AddTypeVolume(const char* type, long volume) {
    if (!container_) return false;
    // Called on the class and not on an object; the test above only demands that Init has run.
    CSampleContainer::AddTypeVolume(type, volume);
    return true;
}

// The pointer is not owned. Its owner must remove the container before destroying it, because
// SetTypeVolume goes through the list. A container added twice needs two removals, as each takes
// out one entry.
void SoundPlayer::AddSampleContainer(CSampleContainer* container) {
    if (container) extraContainers_.push_back(container);
}

void SoundPlayer::RemoveSampleContainer(CSampleContainer* container) {
    auto found = std::find(extraContainers_.begin(), extraContainers_.end(), container);
    if (found != extraContainers_.end()) extraContainers_.erase(found);
}

// ---- focus ----

void SoundPlayer::Tick() {
    if (!musicIsSample_) return;
    // Counts down to the next focus check. At 10 ms a frame the counter is set to 2000 / 10 = 200,
    // so 200 ticks pass and the one after them checks. A frame time above 2000 ms gives 0 and a
    // check on each tick.
    if (frames_-- != 0) return;
    // A frame time of 0 (not set) counts as 1 ms.
    const long frameTime = glb ? std::max<long>(glb->minFrameTime, 1) : 1;
    frames_ = kFocusCheckMs / frameTime;
    CheckFocus();
}

void SoundPlayer::CheckFocus() {
    if (!muteWhenFocusLost_ || !musicSample_) return;
    const bool active = Render::Instance().IsApplicationActive();
    // The first check only records the present state, and the comparison below then ends it. The
    // stopped status makes sure that a later gain of focus resumes nothing that this function did
    // not pause.
    if (!focusSeen_) {
        focusSeen_ = true;
        wasActive_ = active;
        savedVolume_ = musicSample_->GetVolume();
        savedStatus_ = kStopped;
    }
    if (active == wasActive_) return;
    if (active) {
        musicSample_->SetVolume(savedVolume_);
        if (savedStatus_ == kPlaying) musicSample_->Resume();
    } else {
        // Volume and status are read before they are changed; otherwise the return of focus would
        // restore a volume of 0 and find no playing status to resume from.
        savedVolume_ = musicSample_->GetVolume();
        musicSample_->SetVolume(0);
        savedStatus_ = musicSample_->GetStatus();
        if (savedStatus_ == kPlaying) musicSample_->Pause();
    }
    wasActive_ = active;
}

// ---- temporary files ----

std::string SoundPlayer::SaveTemporaryFile(std::string file) {
    std::string content;
    if (!platform::ReadWholeFile(file, content, kMaxMusicFile) || content.empty()) return std::string();
    // A private folder: the file's name cannot be taken over by anybody else.
    const std::string objects = platform::NamedObjectFolder();
    if (objects.empty()) return std::string();
    const std::string folder = objects + "/" + kTemporaryFolder;
    if (!platform::MakeDirectory(folder, 0700) || !platform::IsDirectory(folder)) return std::string();
    // The suffix matters because LoadBackgroundMusic picks the player by it: ".mp3" is played as a
    // sample, ".mid" through the music object.
    const char* suffix = file.find(".mp3") != std::string::npos ? ".mp3" : ".mid";
    std::string path;
    platform::File out = platform::CreateUniqueFile(folder, "TARV", suffix, path);
    if (!out.IsOpen()) return std::string();
    // Recorded before anything is written, so that Exit also removes a file whose writing failed.
    temporaryFiles_.push_back(path);
    const unsigned long size = static_cast<unsigned long>(content.size());
    // Scrambled content carries a marker that is not part of the music. The bytes before it are
    // unscrambled in place, then the marker is cut off the end.
    if (xIsCrypt(content.data(), size)) {
        xDecrypt(&content[0], size - kScrambleMarkerLength);
        content.resize(size - kScrambleMarkerLength);
    }
    // Closing is checked as well, since a write error may show up only then; the path is returned
    // only for a completely written file.
    if (!out.WriteAll(content.data(), content.size()) || !out.Close()) return std::string();
    return path;
}

}  // namespace common
