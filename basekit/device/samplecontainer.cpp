/*
 * Keeps sound samples by id and plays them singly, from a ring-buffer queue or as a sequence with
 * pauses. Load creates the sample, records its sound type and applies the volume that holds for
 * it. A type listed in the static m_typeVolumes is regulated in all containers: volume changes for
 * a single id are then only remembered in m_types until the type is released. Queue and sequence
 * move forward only when PlayCircularBuffer and PlaySequence are called, so the owner must keep
 * calling them.
 */
#include "basekit/device/samplecontainer.h"


#include "basekit/device/milessample.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"

std::map<std::string, int> CSampleContainer::m_typeVolumes;

namespace {

// Compares just the low 32 bits, so both -1 and 4294967295 end a sequence, whatever the width of
// long. The id 0xFFFFFFFF therefore cannot be part of one.
bool IsEnd(long v) { return static_cast<uint32_t>(v) == 0xFFFFFFFFu; }

} // namespace

CSampleContainerItem::CSampleContainerItem(int create, unsigned long id)
    : m_sample(create ? new CMilesSample : nullptr), m_id(id) {}

// The item owns its sample; pointers handed out by GetSample and FindSample end with it.
CSampleContainerItem::~CSampleContainerItem() { delete m_sample; }

CSampleContainer::CSampleContainer(unsigned long delay) : m_delay(delay) {}

CSampleContainer::~CSampleContainer() {
    StopAll();
    m_items.clear();
    DropSequence();
    // Frees an array that AddSample built but that was not being played. If DropSequence has
    // already freed it, the pointer is null and this does nothing.
    delete[] m_internalSequence;
}

long CSampleContainer::cbTreeCmp(const CSampleContainerItem* a, const CSampleContainerItem* b) {
    if (a->GetId() == b->GetId()) return 0;
    return b->GetId() < a->GetId() ? -1 : 1;
}

CSampleContainerItem* CSampleContainer::FindContainerItem(unsigned long id) {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

CMilesSample* CSampleContainer::FindSample(unsigned long id) {
    CSampleContainerItem* item = FindContainerItem(id);
    return item ? item->GetSample() : nullptr;
}

bool CSampleContainer::IsRegulated(unsigned long id) const {
    auto t = m_types.find(id);
    return t != m_types.end() && m_typeVolumes.count(t->second.type) != 0;
}

int CSampleContainer::Load(unsigned long id, const char* fileName, const char* typeName) {
    if (!fileName) return 0;
    // An id that is already loaded keeps its sample; the new file name is ignored and the call
    // still succeeds.
    if (FindContainerItem(id)) return 1;
    auto item = std::make_unique<CSampleContainerItem>(1, id);
    const std::string resolved = LanguageHandler::Instance().GetLanguageFilename(fileName);
    if (!item->GetSample()->Load(resolved.c_str())) return 0;
    if (!m_types.count(id)) {
        const std::string type = typeName && *typeName ? typeName : "Undefined";
        m_types[id] = {type, m_volume};
    }
    CMilesSample* s = item->GetSample();
    s->SetPan(m_pan);
    s->SetVolume(m_volume);
    // The type's level replaces the container volume just set, while m_types keeps the container
    // volume as the level to return to.
    auto tv = m_typeVolumes.find(m_types[id].type);
    if (tv != m_typeVolumes.end()) s->SetVolume(tv->second);
    m_items[id] = std::move(item);
    return 1;
}

int CSampleContainer::Play(unsigned long id, int loop, int wait) {
    // A switched-off container reports success without playing, so callers need no special case
    // for it.
    if (!m_enabled) return 1;
    CMilesSample* s = FindSample(id);
    if (!s) return 0;
    s->Start(loop, wait);
    return 1;
}

int CSampleContainer::IsPlaying(unsigned long id, int ignoreVolume) {
    CMilesSample* s = FindSample(id);
    if (!s || !s->IsPlaying()) return 0;
    // Unless the volume is ignored, a sample running at volume 0 counts as not playing.
    return ignoreVolume || s->GetVolume() > 0;
}

int CSampleContainer::IsFading(unsigned long id) {
    CMilesSample* s = FindSample(id);
    return s ? s->IsFading() : 0;
}

int CSampleContainer::Stop(unsigned long id) {
    CMilesSample* s = FindSample(id);
    return s ? s->Stop() : 0;
}

long CSampleContainer::GetVolume(unsigned long id) {
    CMilesSample* s = FindSample(id);
    return s ? s->GetVolume() : 0;
}

void CSampleContainer::StopAll() {
    for (auto& [id, item] : m_items)
        if (item->GetSample() && item->GetSample()->IsPlaying()) item->GetSample()->Stop();
}

int CSampleContainer::Enable(int on) {
    m_enabled = on;
    if (!on) StopAll();
    return 1;
}

int CSampleContainer::SetPan(short p) {
    if (p == m_pan) return 1;
    m_pan = p;
    for (auto& [id, item] : m_items) item->GetSample()->SetPan(p);
    return 1;
}

int CSampleContainer::SetVolume(long v) {
    if (v == m_volume) return 1;
    m_volume = v;
    for (auto& [id, item] : m_items) {
        if (IsRegulated(id)) m_types[id].ownVolume = v;
        item->GetSample()->SetVolume(v);
    }
    return 1;
}

int CSampleContainer::SetVolume(unsigned long id, long v) {
    CMilesSample* s = FindSample(id);
    if (!s) return 0;
    // A regulated sample keeps its type's level and only the wish is stored. With the type at 80,
    // setting 200 here changes nothing audible; SetTypeVolume with 255 later brings the sample to
    // 200.
    if (IsRegulated(id))
        m_types[id].ownVolume = v;
    else
        s->SetVolume(v);
    return 1;
}

int CSampleContainer::Fade(unsigned long id, float volume, float ms) {
    CMilesSample* s = FindSample(id);
    if (!s) return 0;
    if (IsRegulated(id)) {
        // The fade itself is dropped for a regulated sample, and only its target is kept,
        // converted from 0..1 to 0..255: 0.5 becomes 127.
        m_types[id].ownVolume = static_cast<long>(volume * 255.0f);
        return 1;
    }
    return s->Fade(volume, ms);
}

int CSampleContainer::SetTypeVolume(const char* type, long v) {
    if (!type) return 0;
    for (auto& [id, entry] : m_types) {
        if (xStricmp(entry.type.c_str(), type) != 0) continue;
        CMilesSample* s = FindSample(id);
        if (!s) return 0;
        long target;
        if (v < 255) {
            target = v;
            if (s->GetVolume() != v) entry.ownVolume = s->GetVolume();
        } else {
            target = entry.ownVolume;
        }
        if (s->IsPlaying())
            s->Fade(target / 255.0f, 0.0f);
        else
            s->SetVolume(target);
    }
    // The samples already loaded were adjusted above; the entry makes later loads of this type
    // start at the same level.
    AddTypeVolume(type, v);
    return 1;
}

void CSampleContainer::AddTypeVolume(const char* type, long v) {
    if (!type) return;
    // Regulation is tested by the mere presence of an entry, so 255 and above must erase it rather
    // than store it.
    if (v < 255)
        m_typeVolumes[type] = static_cast<int>(v);
    else
        m_typeVolumes.erase(type);
}

void CSampleContainer::ClearTypeVolumes() { m_typeVolumes.clear(); }

void CSampleContainer::AddCircularBuffer(unsigned long id) {
    if (!m_enabled) return;
    if (m_queueCount >= kQueueSize) {
        zr::log::Log("sound.milessample")
            .Error("CSampleContainer::AddCircularBuffer: the queue is full, sound %lu is not queued.", id);
        return;
    }
    // The free slot lies m_queueCount places after the head and wraps round: with the head at 30
    // and 3 ids waiting, it is 33 % 32 = 1.
    m_queue[(m_queueHead + m_queueCount) % kQueueSize] = id;
    ++m_queueCount;
}

void CSampleContainer::PlayCircularBuffer() {
    if (!m_enabled) return;
    if (m_queueCount > 0) {
        // The next id waits until the previous sound has ended or is fading out, so a new sound
        // may overlap a fade.
        if (m_lastQueued && m_lastQueued->IsPlaying() && !m_lastQueued->IsFading()) return;
        CMilesSample* s = FindSample(m_queue[m_queueHead]);
        if (s) s->Start(0, 0);
        // An id without a sample leaves null here. It is still taken off the queue, so the next
        // call goes on to the following id.
        m_lastQueued = s;
        m_queueHead = (m_queueHead + 1) % kQueueSize;
        --m_queueCount;
    } else if (m_lastQueued && !m_lastQueued->IsPlaying()) {
        m_lastQueued = nullptr;
    }
}

void CSampleContainer::StopCircularBuffer() {
    if (m_queueCount > 0) {
        CMilesSample* s = FindSample(m_queue[m_queueHead]);
        if (s && s->IsPlaying()) s->Stop();
    }
    m_queueCount = 0;
}

int CSampleContainer::IsInCircularBuffer(unsigned long id, int ignoreVolume) {
    for (int i = 0; i < m_queueCount; ++i)
        if (m_queue[(m_queueHead + i) % kQueueSize] == id) return ignoreVolume || GetVolume(id) > 0;
    return 0;
}

void CSampleContainer::RemoveFromCircularBuffer(unsigned long id) {
    int kept = 0;
    for (int i = 0; i < m_queueCount; ++i) {
        const unsigned long v = m_queue[(m_queueHead + i) % kQueueSize];
        // Closes the gaps in place and removes every copy of the id: 5, 7, 5, 9 without 5 becomes
        // 7, 9. As kept never passes i, no entry is overwritten before it has been read.
        if (v != id) m_queue[(m_queueHead + kept++) % kQueueSize] = v;
    }
    m_queueCount = kept;
}

void CSampleContainer::FadeAndRemoveFromCircularBuffer(unsigned long id, long from, long to, float ms) {
    CMilesSample* s = FindSample(id);
    if (!s) return;
    // A sound that is only waiting has nothing to fade, so it just leaves the queue.
    if (!s->IsPlaying()) {
        RemoveFromCircularBuffer(id);
        return;
    }
    s->SetVolume(from);
    if (Fade(id, to / 255.0f, ms)) RemoveFromCircularBuffer(id);
}

void CSampleContainer::DropSequence() {
    // Only the container's own array is freed. One passed to StartSequence stays with the caller
    // and is merely forgotten.
    if (m_ownsSequence && m_sequence == m_internalSequence) {
        delete[] m_internalSequence;
        m_internalSequence = nullptr;
    }
    m_sequence = nullptr;
    m_ownsSequence = false;
}

void CSampleContainer::SetSequenceSize(long n) {
    m_sequenceCapacity = n;
    // If the array is being played, the sequence must let go of it before the delete. AddSample
    // allocates a new one with the new capacity.
    if (m_sequence == m_internalSequence) m_sequence = nullptr;
    delete[] m_internalSequence;
    m_internalSequence = nullptr;
    m_sequenceIndex = 0;
}

long CSampleContainer::AddSample(unsigned long id) {
    if (m_sequenceCapacity <= 0) return 0;
    if (!m_internalSequence) {
        // The extra slot holds the end mark when the array is full: with the default capacity of
        // 10 there are 11 slots, and an eleventh id gets 0 back.
        m_internalSequence = new long[static_cast<size_t>(m_sequenceCapacity) + 1];
        m_internalSequence[0] = -1;
    }
    for (long i = 0; i < m_sequenceCapacity; ++i)
        if (IsEnd(m_internalSequence[i])) {
            m_internalSequence[i] = static_cast<long>(id);
            m_internalSequence[i + 1] = -1;
            return 1;
        }
    return 0;
}

int CSampleContainer::StartSequence(long* ids) {
    if (!ids) return 0;
    DropSequence();
    // The array is not copied. The caller must keep it, with its end mark, until the sequence is
    // over or replaced.
    m_sequence = ids;
    m_sequenceIndex = 0;
    if (!IsEnd(ids[0])) Play(static_cast<unsigned long>(ids[0]), 0, 0);
    return 1;
}

int CSampleContainer::StartInternalSequence() {
    if (!m_internalSequence) return 1;  // nothing was added: nothing to play
    // Starting the internal sequence again while it is current must skip DropSequence, which would
    // free the very array about to be played.
    if (m_sequence != m_internalSequence) DropSequence();
    m_sequence = m_internalSequence;
    m_ownsSequence = true;
    m_sequenceIndex = 0;
    if (!IsEnd(m_sequence[0])) Play(static_cast<unsigned long>(m_sequence[0]), 0, 0);
    return 1;
}

// Returns 0 while the sequence is still under way and 1 when there is nothing more to wait for,
// including when an id has no sample. For the ids 4, 9 and the end mark, 4 is already playing from
// the start call; when it stops, the pause runs and 9 is played, and after 9 a further pause
// passes before the sequence is dropped.
int CSampleContainer::PlaySequence() {
    static Tick stamp(true);
    static bool renew = true;
    if (!m_sequence) return 1;
    if (IsEnd(m_sequence[m_sequenceIndex])) {
        DropSequence();
        return 1;
    }
    CMilesSample* s = FindSample(static_cast<unsigned long>(m_sequence[m_sequenceIndex]));
    if (!s) return 1;
    if (s->IsPlaying()) return 0;
    if (m_enabled) {
        const Tick now(true);
        // The first call that finds the sound finished sets the stamp, so the pause counts from
        // there; later calls compare against it.
        if (renew) stamp = now;
        renew = false;
        if (now - stamp < m_delay) return 0;
    }
    ++m_sequenceIndex;
    // Makes the pause after the next sound take a fresh stamp.
    renew = true;
    if (!IsEnd(m_sequence[m_sequenceIndex])) {
        const unsigned long id = static_cast<unsigned long>(m_sequence[m_sequenceIndex]);
        return FindSample(id) ? (Play(id, 0, 0), 0) : 1;
    }
    DropSequence();
    return 1;
}
