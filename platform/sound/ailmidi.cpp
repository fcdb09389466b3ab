// The MIDI part of the sound library: conversions of MIDI and XMIDI files,
// XMIDI drivers and DLS devices (synthesisers rendering into a digital
// driver) and the sequences they play.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/aildriver.h"
#include "platform/sound/decode.h"
#include "platform/sound/sequencer.h"
#include "platform/sound/smf.h"
#include "platform/sound/synth.h"
#include "platform/sound/xmidi.h"

namespace platform {

// The driver's sequences list owns it, and the raw pointer to it is the handle programs hold. The
// handle dies with AIL_release_sequence_handle or when the MIDI driver closes.
struct AilSequence {
    AilMidiDriver* mdi = nullptr;
    sound::Sequencer seq;
    // Called from RunMidiCallbacks once the sequencer has flagged its end. Null means nobody wants
    // to know.
    AILSEQUENCECB callback = nullptr;
    intptr_t userData[8] = {};
};

struct AilMidiDriver {
    AilDriver* dig = nullptr;  // null once the digital driver closed
    // Made by AIL_open_XMIDI_driver and loaded with the General MIDI SoundFont. It stays in place
    // while a DLS device has taken over, so playing can fall back to it.
    std::unique_ptr<sound::Synth> synth;
    AilDlsDevice* dls = nullptr;  // plays the sequences instead when set
    // Held by pointer so that handles keep their address when the list grows or closes a gap.
    std::vector<std::unique_ptr<AilSequence>> sequences;
};

struct AilDlsFile {
    // The number LoadInstruments gave the instrument set, needed again to unload it. Negative
    // means nothing is loaded.
    int font = -1;
};

// Linked both ways with its MIDI driver. The device belongs to the program, not to the driver:
// when the driver closes or another device takes its place, mdi turns null and the device lives on
// until AIL_DLS_close.
struct AilDlsDevice {
    AilMidiDriver* mdi = nullptr;
    std::unique_ptr<sound::Synth> synth;
    std::vector<std::unique_ptr<AilDlsFile>> files;
};

namespace sound {
namespace {

// Guards the list below and nothing else. What hangs on a driver, such as its midiDrivers, is
// guarded by that driver's own lock.
std::mutex g_driversLock;
std::vector<AilDriver*> g_drivers;

// The answer changes when a DLS device opens or closes, so ask again under the driver's lock
// instead of keeping the pointer.
sound::Synth* TargetSynth(AilMidiDriver& mdi) {
    return mdi.dls && mdi.dls->synth ? mdi.dls->synth.get() : mdi.synth.get();
}

// Runs f under the lock of the digital driver the MIDI driver renders into.
template <class F>
auto WithMidi(AilMidiDriver* mdi, F f) {
    // Stays empty when the digital driver has closed: f then runs without a lock, as no digital
    // driver renders this MIDI driver any more.
    std::unique_lock<std::recursive_mutex> g;
    if (mdi->dig) g = std::unique_lock<std::recursive_mutex>(mdi->dig->lock);
    return f();
}

// A copy of bytes in a new sound buffer.
void* SoundCopy(const uint8_t* data, uint32_t size) {
    // The caller owns the copy and gives it back with AIL_mem_free_lock. Null means the allocation
    // failed.
    void* out = AIL_mem_alloc_lock(size);
    if (out) std::memcpy(out, data, size);
    return out;
}

// Takes the size from the memory block itself, so the image has to be a buffer the sound library
// allocated. Use size only when this returns true.
bool SoundImage(const void* image, uint32_t& size) {
    if (image && AIL_mem_block_size(image, &size)) return true;
    SetError("the image is not a sound buffer");
    return false;
}

}  // namespace

AilDriver* RegisterDriver(AilDriver* d) {
    std::lock_guard<std::mutex> g(g_driversLock);
    g_drivers.push_back(d);
    return d;
}

// Leaves the list first, so that AIL_open_XMIDI_driver no longer finds the driver, and lets go of
// the list's lock before taking the driver's own. The MIDI drivers are only detached, not deleted:
// their handles remain valid for the program to close.
void UnregisterDriver(AilDriver* d) {
    {
        std::lock_guard<std::mutex> g(g_driversLock);
        g_drivers.erase(std::remove(g_drivers.begin(), g_drivers.end(), d), g_drivers.end());
    }
    std::lock_guard<std::recursive_mutex> g(d->lock);
    for (AilMidiDriver* mdi : d->midiDrivers) mdi->dig = nullptr;
    d->midiDrivers.clear();
}

// Adds to acc, which holds frames interleaved stereo pairs, and does not clear it. All sequences
// of one MIDI driver share one synthesiser, so they move forward together in common steps.
void RenderMidi(AilDriver& d, int32_t* acc, uint32_t frames) {
    const float master = d.mixer.master;
    for (AilMidiDriver* mdi : d.midiDrivers) {
        Synth* synth = TargetSynth(*mdi);
        if (!synth) continue;
        // Events fire at their frame: the synthesiser renders up to the next one.
        uint32_t done = 0;
        while (done < frames) {
            // The step ends at the nearest event of any sequence. With 512 frames to fill and
            // events 100 and 300 frames away, the steps are at most 100, 200 and 212 frames.
            uint32_t step = frames - done;
            for (auto& s : mdi->sequences) {
                s->seq.Fire(*synth);
                step = std::min(step, s->seq.FramesToNext());
            }
            // A sequence reporting 0 frames to its next event would otherwise keep this loop from
            // ever ending.
            step = std::max<uint32_t>(step, 1);
            synth->Mix(acc + 2 * size_t(done), step, master);
            // Checked after Fire, which may have changed the status. Sequences that are not
            // playing keep their position.
            for (auto& s : mdi->sequences)
                if (s->seq.Status() == SMP_PLAYING) s->seq.Advance(step);
            done += step;
        }
        // Events due exactly at the end of the buffer fire now instead of waiting for the next
        // render.
        for (auto& s : mdi->sequences) s->seq.Fire(*synth);
    }
}

void RunMidiCallbacks(AilDriver& d) {
    // Indexed, with the size read anew each round, because a callback may allocate or release
    // sequences. If a release shifts one past the index, its ended flag stays set and the next run
    // picks it up.
    for (AilMidiDriver* mdi : d.midiDrivers)
        for (size_t i = 0; i < mdi->sequences.size(); ++i) {
            AilSequence* s = mdi->sequences[i].get();
            if (!s->seq.ended) continue;
            // Cleared before the call, so an end flagged while the callback runs is not wiped out.
            // The callback may release s, so s is not touched afterwards.
            s->seq.ended = false;
            if (s->callback) s->callback(s);
        }
}

}  // namespace sound

using sound::SetError;

// Both outputs are cleared before parsing, so any later failure leaves them null and 0. On success
// the caller owns the buffer. Null data counts as an empty file.
int32_t AIL_MIDI_to_XMI(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, int32_t) {
    if (!xmi || !xmiSize) {
        SetError("no output for the XMIDI file");
        return 0;
    }
    *xmi = nullptr;
    *xmiSize = 0;
    sound::MidiSequence sequence;
    std::string error;
    if (!sound::ReadSmf(static_cast<const uint8_t*>(data), data ? size : 0, sequence, error)) {
        SetError(error);
        return 0;
    }
    const std::vector<uint8_t> out = sound::WriteXmidi(sequence);
    *xmi = sound::SoundCopy(out.data(), static_cast<uint32_t>(out.size()));
    if (!*xmi) {
        SetError("out of memory");
        return 0;
    }
    *xmiSize = static_cast<uint32_t>(out.size());
    return 1;
}

int32_t AIL_find_DLS(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, void** dls, uint32_t* dlsSize) {
    return AIL_extract_DLS(data, size, xmi, xmiSize, dls, dlsSize, nullptr);
}

// Slot 0 of parts and sizes is the XMIDI file, slot 1 the instrument set. A bare DLS file of 5000
// bytes gives no XMIDI with size 0 and a 5000-byte copy as the set. Each output pointer may be
// null, a size is reported even when its buffer is not asked for, and on failure no output is
// written.
int32_t AIL_extract_DLS(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, void** dls, uint32_t* dlsSize,
                        void*) {
    void* parts[2] = {nullptr, nullptr};
    uint32_t sizes[2] = {0, 0};
    const auto* d = static_cast<const uint8_t*>(data);
    const int type = data ? sound::FileType(d, size) : 0;
    std::string error;
    if (type == AILFILETYPE_MLS) {
        SetError("MLS instrument sets are not supported");
        return 0;
    }
    if (type == AILFILETYPE_DLS) {
        sizes[1] = size;
    } else {
        sound::InstrumentSplit split;
        if (!sound::SplitInstrumentSet(d, data ? size : 0, split, error)) {
            SetError(error);
            return 0;
        }
        if (split.compressed) {
            SetError("MLS instrument sets are not supported");
            return 0;
        }
        sizes[0] = split.xmiSize;
        sizes[1] = split.setSize;
        parts[0] = xmi ? sound::SoundCopy(d, sizes[0]) : nullptr;
        // The XMIDI part was copied from the start of the data; from here d points at the
        // instrument set, so the copy below serves both kinds of file.
        d += split.setOffset;
    }
    if (sizes[1] && dls) parts[1] = sound::SoundCopy(d, sizes[1]);
    // One copy may have succeeded while the other failed, so both are given back before reporting.
    if ((xmi && sizes[0] && !parts[0]) || (dls && sizes[1] && !parts[1])) {
        AIL_mem_free_lock(parts[0]);
        AIL_mem_free_lock(parts[1]);
        SetError("out of memory");
        return 0;
    }
    if (xmi) *xmi = parts[0];
    if (xmiSize) *xmiSize = sizes[0];
    if (dls) *dls = parts[1];
    if (dlsSize) *dlsSize = sizes[1];
    return 1;
}

HMDIDRIVER AIL_open_XMIDI_driver(uint32_t) {
    AilDriver* dig = nullptr;
    {
        std::lock_guard<std::mutex> g(sound::g_driversLock);
        // The digital driver registered last is the one that plays the music.
        if (!sound::g_drivers.empty()) dig = sound::g_drivers.back();
    }
    if (!dig) {
        SetError("midi: no digital driver is open");
        return nullptr;
    }
    const std::string font = sound::GeneralMidiSoundFont();
    if (font.empty()) {
        SetError("midi: no General MIDI SoundFont is installed");
        return nullptr;
    }
    std::string error;
    auto mdi = std::make_unique<AilMidiDriver>();
    mdi->synth = sound::Synth::Create(dig->mixer.Rate(), error);
    if (!mdi->synth || mdi->synth->LoadInstruments(font, error) < 0) {
        SetError(error);
        return nullptr;
    }
    // Taken only after the synthesiser and its font are ready, so loading does not hold up the
    // digital driver. Once in midiDrivers, the MIDI driver can be rendered.
    std::lock_guard<std::recursive_mutex> g(dig->lock);
    mdi->dig = dig;
    dig->midiDrivers.push_back(mdi.get());
    return mdi.release();
}

// Leaves the digital driver's list under the lock before it is deleted, so RenderMidi cannot meet
// a freed driver. Its sequences go with it; an attached DLS device is only unlinked.
void AIL_close_XMIDI_driver(HMDIDRIVER mdi) {
    if (!mdi) return;
    sound::WithMidi(mdi, [&] {
        if (mdi->dig) {
            auto& list = mdi->dig->midiDrivers;
            list.erase(std::remove(list.begin(), list.end(), mdi), list.end());
        }
        if (mdi->dls) mdi->dls->mdi = nullptr;
    });
    delete mdi;
}

void AIL_midiOutClose(HMDIDRIVER mdi) { AIL_close_XMIDI_driver(mdi); }

HDLSDEVICE AIL_DLS_open(HMDIDRIVER mdi, HDIGDRIVER dig, const char*, uint32_t, uint32_t, int32_t, int32_t) {
    if (!mdi || !mdi->dig || (dig && dig != mdi->dig)) {
        SetError("dls: the MIDI driver does not render into that digital driver");
        return nullptr;
    }
    std::string error;
    auto dls = std::make_unique<AilDlsDevice>();
    dls->synth = sound::Synth::Create(mdi->dig->mixer.Rate(), error);
    if (!dls->synth) {
        SetError(error);
        return nullptr;
    }
    return sound::WithMidi(mdi, [&] {
        // A MIDI driver plays into one device at a time. The earlier one is unlinked but stays
        // open for the program to close.
        if (mdi->dls) mdi->dls->mdi = nullptr;
        // Later note-offs go to the device's synthesiser, so notes still held here would sound
        // again, without end, once the device closes.
        mdi->synth->AllNotesOff();
        dls->mdi = mdi;
        mdi->dls = dls.get();
        return dls.release();
    });
}

void AIL_DLS_close(HDLSDEVICE dls, uint32_t) {
    if (!dls) return;
    if (AilMidiDriver* mdi = dls->mdi)
        sound::WithMidi(mdi, [&] {
            // From here the sequences play on the driver's own synthesiser again.
            if (mdi->dls == dls) mdi->dls = nullptr;
        });
    delete dls;
}

HDLSFILEID AIL_DLS_load_memory(HDLSDEVICE dls, const void* image, uint32_t) {
    uint32_t size = 0;
    if (!dls || !sound::SoundImage(image, size)) return nullptr;
    if (sound::FileType(static_cast<const uint8_t*>(image), size) != AILFILETYPE_DLS) {
        SetError("dls: the image is not a DLS instrument set");
        return nullptr;
    }
    // The synthesiser loads files only: a private temporary one, deleted at once.
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemps replaces the X's inside path and
    // leaves the 4 characters of the suffix alone, so path then names the real file.
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/instruments-XXXXXX.dls";
    const int fd = mkstemps(&path[0], 4);
    if (fd < 0) {
        SetError("dls: no temporary file");
        return nullptr;
    }
    fchmod(fd, S_IRUSR | S_IWUSR);
    const auto* p = static_cast<const uint8_t*>(image);
    bool written = true;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. A result
    // of 0 or less counts as failure.
    for (uint32_t done = 0; done < size && written;) {
        const ssize_t n = write(fd, p + done, size - done);
        if (n > 0) done += static_cast<uint32_t>(n);
        written = n > 0;
    }
    close(fd);
    auto file = std::make_unique<AilDlsFile>();
    std::string error;
    if (written) {
        AilMidiDriver* mdi = dls->mdi;
        auto load = [&] { file->font = dls->synth->LoadInstruments(path, error); };
        // A device without a MIDI driver is not being rendered, so it needs no lock.
        if (mdi)
            sound::WithMidi(mdi, load);
        else
            load();
    }
    // Comes before the results are checked, so a failed write or load leaves no file behind.
    unlink(path.c_str());
    if (!written || file->font < 0) {
        SetError(written ? error : "dls: cannot write the temporary file");
        return nullptr;
    }
    dls->files.push_back(std::move(file));
    return dls->files.back().get();
}

void AIL_DLS_unload(HDLSDEVICE dls, HDLSFILEID file) {
    if (!dls || !file) return;
    auto unload = [&] {
        auto& v = dls->files;
        // Compares addresses without looking inside file, so a handle that is not in this device's
        // list is ignored.
        auto it = std::find_if(v.begin(), v.end(), [&](const auto& f) { return f.get() == file; });
        if (it == v.end()) return;
        dls->synth->UnloadInstruments((*it)->font);
        v.erase(it);
    };
    if (dls->mdi)
        sound::WithMidi(dls->mdi, unload);
    else
        unload();
}

void AIL_DLS_compact(HDLSDEVICE) {}

HSEQUENCE AIL_allocate_sequence_handle(HMDIDRIVER mdi) {
    if (!mdi) return nullptr;
    return sound::WithMidi(mdi, [&] {
        auto s = std::make_unique<AilSequence>();
        s->mdi = mdi;
        mdi->sequences.push_back(std::move(s));
        return mdi->sequences.back().get();
    });
}

void AIL_release_sequence_handle(HSEQUENCE seq) {
    if (!seq) return;
    // Kept aside because the sequence is destroyed inside the lambda.
    AilMidiDriver* mdi = seq->mdi;
    sound::WithMidi(mdi, [&] {
        // Notes the sequence still holds would have nothing left to end them.
        if (seq->seq.Status() != SMP_DONE) sound::TargetSynth(*mdi)->AllNotesOff();
        auto& v = mdi->sequences;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == seq; }), v.end());
    });
}

// Parses before taking the lock, so a bad image leaves the sequence as it was and a long file does
// not hold up rendering.
int32_t AIL_init_sequence(HSEQUENCE seq, const void* image, int32_t) {
    uint32_t size = 0;
    if (!seq || !sound::SoundImage(image, size)) return 0;
    sound::MidiSequence parsed;
    std::string error;
    if (!sound::ReadXmidi(static_cast<const uint8_t*>(image), size, parsed, error)) {
        SetError(error);
        return 0;
    }
    AilMidiDriver* mdi = seq->mdi;
    return sound::WithMidi(mdi, [&] {
        if (seq->seq.Status() != SMP_DONE) sound::TargetSynth(*mdi)->AllNotesOff();
        // The sequencer counts in output frames, hence the rate. With the digital driver closed
        // there is none, and 44100 stands in.
        seq->seq.Load(parsed, mdi->dig ? mdi->dig->mixer.Rate() : 44100);
        return 1;
    });
}

namespace {

// Calls f with the synthesiser in use at that moment, under the lock, and passes on its result.
// seq must not be null: the callers test it first.
template <class F>
auto OnSequence(HSEQUENCE seq, F f) {
    return sound::WithMidi(seq->mdi, [&] { return f(sound::TargetSynth(*seq->mdi)); });
}

}  // namespace

void AIL_start_sequence(HSEQUENCE seq) {
    if (seq) OnSequence(seq, [&](sound::Synth* synth) { seq->seq.Start(synth); });
}

void AIL_stop_sequence(HSEQUENCE seq) {
    if (seq) OnSequence(seq, [&](sound::Synth* synth) { seq->seq.Stop(synth); });
}

void AIL_resume_sequence(HSEQUENCE seq) {
    if (seq) OnSequence(seq, [&](sound::Synth*) { seq->seq.Resume(); });
}

void AIL_end_sequence(HSEQUENCE seq) {
    if (seq) OnSequence(seq, [&](sound::Synth* synth) { seq->seq.End(synth); });
}

void AIL_set_sequence_volume(HSEQUENCE seq, int32_t volume, int32_t) {
    if (seq) OnSequence(seq, [&](sound::Synth* synth) { seq->seq.SetVolume(volume, synth); });
}

int32_t AIL_sequence_volume(HSEQUENCE seq) {
    return seq ? OnSequence(seq, [&](sound::Synth*) { return seq->seq.Volume(); }) : 0;
}

void AIL_set_sequence_loop_count(HSEQUENCE seq, int32_t count) {
    if (seq) OnSequence(seq, [&](sound::Synth*) { seq->seq.SetLoopCount(count); });
}

int32_t AIL_sequence_loop_count(HSEQUENCE seq) {
    return seq ? OnSequence(seq, [&](sound::Synth*) { return seq->seq.LoopCount(); }) : 0;
}

uint32_t AIL_sequence_status(HSEQUENCE seq) {
    return seq ? OnSequence(seq, [&](sound::Synth*) { return seq->seq.Status(); }) : SMP_DONE;
}

void AIL_sequence_ms_position(HSEQUENCE seq, int32_t* total, int32_t* current) {
    if (!seq) return;
    // Both times are read under one lock, so they belong to the same moment. Either pointer may be
    // null.
    OnSequence(seq, [&](sound::Synth*) {
        if (total) *total = static_cast<int32_t>(seq->seq.TotalMs());
        if (current) *current = static_cast<int32_t>(seq->seq.CurrentMs());
    });
}

void AIL_set_sequence_ms_position(HSEQUENCE seq, int32_t ms) {
    if (seq) OnSequence(seq, [&](sound::Synth* synth) { seq->seq.SetMs(ms, synth); });
}

AILSEQUENCECB AIL_register_sequence_callback(HSEQUENCE seq, AILSEQUENCECB cb) {
    if (!seq) return nullptr;
    // Hands back the previous callback, so a caller can restore it later.
    return OnSequence(seq, [&](sound::Synth*) { return std::exchange(seq->callback, cb); });
}

void AIL_set_sequence_user_data(HSEQUENCE seq, uint32_t index, intptr_t value) {
    // An index past the 8 slots is ignored here and reads as 0 below.
    if (seq && index < 8) OnSequence(seq, [&](sound::Synth*) { seq->userData[index] = value; });
}

intptr_t AIL_sequence_user_data(HSEQUENCE seq, uint32_t index) {
    return seq && index < 8 ? OnSequence(seq, [&](sound::Synth*) { return seq->userData[index]; }) : 0;
}

}  // namespace platform
