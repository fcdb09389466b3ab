// common::MemberNoteBusiness: the stored messages. Arrival, the files of the
// message folder (0700; files 0600, they hold personal data), loading them
// at connect time, the removal of expired and old messages, the list and
// the temporary page.
#include <algorithm>
#include <string>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/sysservices.h"
#include "lobbykit/business/messages/membernotebusiness.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"

namespace common {
namespace {

// An arriving text runs through SaveMessage, which parses it, drops it if expired, announces it by
// priority, appends it to m_messages and writes its file. LoadStoredMessages sends the stored
// files through the same method with stamping, saving and announcing switched off. The list owns
// its raw pointers, so a note dies in RemoveAt or ClearMessageList, and any pointer handed out
// dies with it. The id alone decides the file path, which ties an entry in the list to its file.
// The message folder must be set before anything is loaded.
ZR_MODULE_LOG(Logger, "common.membernote")

constexpr uint32_t kFolderMode = 0700;
constexpr uint32_t kFileMode = 0600;

// Creates the private folders of a file path.
bool MakeFolders(const std::string& path) { return xCreateDirsForFile(path, kFolderMode); }

// Saves the bytes whole as a private file: a save stopped half way (a
// full disk, a kill) leaves the file as it was, so a stored message written
// again is never cut.
bool WritePrivateFile(const std::string& path, const std::string& bytes) {
    return platform::ReplaceFileWhole(path, bytes.data(), bytes.size(), kFileMode, kFileMode);
}

}  // namespace

// ---- one message ----

bool MemberNoteBusiness::ParseMessageData(const std::string& text, MemberNote& record) {
    // Unlike the errors in the switch, a missing free game id does not reject the message; it is
    // only logged further down.
    bool missingFree = false;
    switch (membernote::ReadMessage(text, record, missingFree)) {
    case membernote::ReadError::kNone: break;
    case membernote::ReadError::kId: return Logger().Error("ParseMessageData: Could not read id in message.");
    case membernote::ReadError::kDateTime:
        return Logger().Error("ParseMessageData: Could not read date&time in message.");
    case membernote::ReadError::kTopic: return Logger().Error("ParseMessageData: Could not read topic in message.");
    case membernote::ReadError::kBodyBase64:
        Logger().Error("DecodeBase64String: Unknown error.\n");
        return Logger().Error("ParseMessageData: Could not read body in message.");
    case membernote::ReadError::kBody: return Logger().Error("ParseMessageData: Could not read body in message.");
    }
    if (missingFree) Logger().Error("ParseMessageData: Could not read freeGameID in message.");
    // The name comes from the id, never from where the text was found.
    record.m_filePath = m_messageDirectory + std::to_string(record.m_id) + ".dat";
    return true;
}

// Writes the note's current state, scrambled. It does not create the folder, so MakeFolders must
// have run for this path before the first save.
bool MemberNoteBusiness::SaveFile(const MemberNote& record) {
    if (record.m_filePath.empty()) return false;
    const std::string bytes = membernote::ScrambledFile(membernote::WriteMessage(record));
    if (WritePrivateFile(record.m_filePath, bytes)) return true;
    return Logger().Error("SaveFile: Could not write %s.", record.m_filePath.c_str());
}

// Returns a note that the list owns, or null when the text cannot be parsed, has already expired
// or is removed again by the clean-up. Until release() the unique_ptr holds the note, so the early
// returns free it.
MemberNote* MemberNoteBusiness::SaveMessage(const std::string& text, bool save, bool stamp, bool quiet) {
    std::unique_ptr<MemberNote> note(new MemberNote);
    if (!ParseMessageData(text, *note)) return nullptr;
    // The server's time of arrival replaces the date in the text. Stored messages are loaded
    // without this step, or each start would make them look new to the age rule.
    if (stamp) {
        const int64_t serverTime = GetServerTime();
        note->m_dateTime = membernote::FormatArrivalTime(serverTime);
        if (!note->m_expireTime.empty()) {
            const int64_t expiry = ConvertDateString(note->m_expireTime.c_str());
            // A message that arrives expired is dropped.
            if (expiry > 0 && serverTime > 0 && expiry <= serverTime) return nullptr;
        }
    }
    // Only the priorities from medium to critical are forced on the player; ReceiveMessage
    // announces the normal ones itself.
    if (!quiet && note->m_priority >= MemberNote::PRIORITY_MEDIUM && note->m_priority <= MemberNote::PRIORITY_CRITICAL) {
        Player& player = Player::Instance();
        bool showNow = false;
        if (!player.GetOpenNewRealityCheck()) {
            player.SetMessageWithoutForcedOpenId(note->m_id);
            showNow = true;
        } else {
            // The one that waits for the reality check: the highest
            // priority, the first among equals.
            player.SetMessageWithoutForcedOpenExists(true);
            // An id of -1 means that nothing waits yet. If a medium message waits, a critical one
            // replaces it, but a second critical one does not, because the comparison is strict.
            if (player.GetMessageWithoutForcedOpenId() == -1 ||
                player.GetMessageWithoutForcedOpenPriority() < note->m_priority) {
                player.SetMessageWithoutForcedOpenPriority(note->m_priority);
                player.SetMessageWithoutForcedOpenId(note->m_id);
            }
        }
        // The note is marked read before the save below, so the record handed to SaveFile already
        // carries that state.
        if (showNow && !note->m_read) {
            note->m_read = true;
            msgcoord::Message show("MemberNoteView.ShowForcedMessage");
            show.AddArgument(note->m_priority == MemberNote::PRIORITY_CRITICAL ? 1 : 0);
            show.AddArgument(note->m_body);
            show.AddArgument(note->m_topic);
            show.AddArgument(note->m_id);
            Publish(show);
        }
    }
    // From here the list owns the note. It goes to the end, so callers sort the list before it is
    // shown.
    MemberNote* listed = note.release();
    m_messages.push_back(listed);
    if (save) {
        MakeFolders(listed->m_filePath);
        SaveFile(*listed);
        // This can delete the note just added, so listed may no longer be read until the search
        // below finds its address still in the list. The search compares addresses only.
        RemoveOldMessages();
        // Not when the removal took it after all.
        if (std::find(m_messages.begin(), m_messages.end(), listed) == m_messages.end()) return nullptr;
    }
    return listed;
}

void MemberNoteBusiness::ReceiveMessage(const std::string& text) {
    MemberNote* note = SaveMessage(text, true, true, false);
    if (!note) return;
    // RemoveOldMessages returns before its own sort when the configured count is negative, so the
    // order is restored here. Sorting moves the pointers and not the notes, so note stays valid.
    SortMessages();
    if (note->m_freeGameId > 0) {
        SaveFile(*note);
    } else {
        SetMessageStatus(note->m_id, false);
    }
    InformSystem(true);
    // Published last, when the list is sorted and the system informed, so a view that reacts finds
    // the message in place.
    if (note->m_priority == MemberNote::PRIORITY_NORMAL) Publish(msgcoord::Message("MemberNoteView.NewMessage"));
}

// ---- the list ----

MemberNote* MemberNoteBusiness::GetStoredMessage(int32_t id) {
    for (MemberNote* note : m_messages) {
        if (note->m_id == id) return note;
    }
    return nullptr;
}

void MemberNoteBusiness::GetMessageCount(int& unread, int& total) const {
    unread = static_cast<int>(std::count_if(m_messages.begin(), m_messages.end(),
                                            [](const MemberNote* note) { return !note->m_read; }));
    total = static_cast<int>(m_messages.size());
}

// Newest first by the numeric value of the timestamp; messages with equal values keep their order.
void MemberNoteBusiness::SortMessages() {
    std::stable_sort(m_messages.begin(), m_messages.end(), [](const MemberNote* a, const MemberNote* b) {
        return membernote::TimestampValue(a->m_timestamp) > membernote::TimestampValue(b->m_timestamp);
    });
}

// Frees the notes in memory only; their files stay, which lets LoadStoredMessages start from an
// empty list.
void MemberNoteBusiness::ClearMessageList() {
    for (MemberNote* note : m_messages) delete note;
    m_messages.clear();
}

// The file goes first because its path is kept in the note. Later entries move down by one, so a
// loop over the indexes must allow for that.
void MemberNoteBusiness::RemoveAt(size_t index) {
    MemberNote* note = m_messages[index];
    xFileDelete(note->m_filePath.c_str());
    m_messages.erase(m_messages.begin() + static_cast<std::ptrdiff_t>(index));
    delete note;
}

void MemberNoteBusiness::DeleteMessage(int32_t id) {
    for (size_t i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i]->m_id != id) continue;
        // Marked read and reported while still in the list, so a count of unread messages made at
        // that moment leaves it out.
        m_messages[i]->m_read = true;
        InformSystem(false);
        RemoveAt(i);
        return;
    }
}

void MemberNoteBusiness::RemoveOldMessages() {
    // Only the sign of the count is used.
    if (ConfigMainXrs::Instance().GetMemberNoteMaxCount() < 0) return;
    SortMessages();
    const int64_t serverTime = GetServerTime();
    // Runs from the end because RemoveAt shifts the entries behind the index. If entry 3 of 5
    // goes, the old entry 4 moves to 3, and it has already been checked.
    for (size_t i = m_messages.size(); i-- > 0;) {
        const MemberNote& note = *m_messages[i];
        // A "." counts as no expiry and falls to the age rule. A message with a real expiry text
        // is never removed for age, even if its date cannot be read.
        if (!note.m_expireTime.empty() && note.m_expireTime != ".") {
            const int64_t expiry = ConvertDateString(note.m_expireTime.c_str());
            if (expiry > 0 && serverTime > 0 && expiry <= serverTime) RemoveAt(i);
            continue;
        }
        const int64_t date = ConvertDateStringNew(note.m_dateTime.c_str());
        const int64_t now = GetServerTime();
        // A message exactly kMaxMessageAgeSeconds old is removed. An unknown date or server time,
        // zero or less, keeps it.
        if (date > 0 && now > 0 && date <= now - kMaxMessageAgeSeconds) RemoveAt(i);
    }
}

// ---- the folder ----

std::set<std::string> MemberNoteBusiness::GetMessageFileList() const {
    std::set<std::string> paths;
    std::vector<std::string> names;
    // A folder that cannot be listed gives an empty set, so loading then finds no messages and
    // does not fail.
    if (!platform::ListDirectory(m_messageDirectory, names)) return paths;
    for (const std::string& name : names) {
        const std::string path = m_messageDirectory + name;
        if (platform::MatchFileNamePattern("*.dat", name) && !platform::IsDirectory(path)) paths.insert(path);
    }
    return paths;
}

bool MemberNoteBusiness::LoadStoredMessages() {
    if (m_messageDirectory.empty()) {
        return Logger().Error("MemberNoteBusiness::LoadStoresMessages: Message path has not yet been set.");
    }
    ClearMessageList();
    bool allRead = true;
    for (const std::string& path : GetMessageFileList()) {
        // A damaged file stays where it is, and the others load all the same.
        unsigned long size = 0;
        if (!xFileSize(path.c_str(), &size) || size > kMaxMessageFileSize) {
            allRead = Logger().Error("LoadStoredMessages: The size of %s could not be read or is too large.",
                                     path.c_str());
            continue;
        }
        std::string bytes;
        if (!platform::ReadWholeFile(path, bytes, kMaxMessageFileSize)) {
            Logger().Error("LoadStoredMessages: %s could not be read.", path.c_str());
            continue;
        }
        // Undoes the scrambling that SaveFile applied, in place.
        membernote::Scramble(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
        // The text ends at its zero byte.
        const std::string text(bytes.c_str());
        // A file holds the message its name gives; one that holds another
        // would stand in for that message, and its removal would take the
        // other's file with it.
        MemberNote probe;
        bool missingFree = false;
        // A text that cannot be parsed counts as named on purpose, so that SaveMessage logs which
        // part is wrong. A readable file "12.dat" that holds id 7 is refused here.
        const bool named = membernote::ReadMessage(text, probe, missingFree) != membernote::ReadError{} ||
                           m_messageDirectory + std::to_string(probe.m_id) + ".dat" == path;
        if (!named || !SaveMessage(text, false, false, true)) {
            allRead = Logger().Error("LoadStoredMessages: %s is damaged; it is left where it is.", path.c_str());
        }
    }
    // Needed besides the sort in RemoveOldMessages, which is skipped when the configured count is
    // negative.
    SortMessages();
    RemoveOldMessages();
    InformSystem(false);
    return allRead;
}

std::string MemberNoteBusiness::SaveTemporaryFile(const std::string& content) {
    const std::string path = TemporaryPagePath();
    if (!MakeFolders(path) || !WritePrivateFile(path, content)) Logger().Error("SaveTemporaryFile: Could not write %s.", path.c_str());
    Logger().Debug("Size: %d, Content:\r\n%s", static_cast<int>(content.size()), content.c_str());
    return "file://" + FullTemporaryPagePath();
}

std::string MemberNoteBusiness::FullTemporaryPagePath() const {
    std::string cwd;
    // The working directory comes as an array that the caller must free with delete[].
    if (char* dir = xGetWorkingDirectory()) {
        cwd = dir;
        delete[] dir;
    }
    return cwd + "/" + TemporaryPagePath();
}

}  // namespace common
