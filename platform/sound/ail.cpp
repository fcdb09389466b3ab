/*
 * Turns calls on opaque handles into changes to voice state that a software mixer reads, and
 * converts sound files to PCM. A driver owns its samples and streams; a stream wraps a private
 * sample, so most stream calls forward to the sample ones. Output is pulled: SDL's audio thread,
 * or the offline test hook, takes the driver's lock, mixes the voices and MIDI, then runs the end
 * callbacks. Control calls take that same lock for short changes, while file reading and decoding
 * happen before it is taken. A driver has to be opened before handles can be made on it, and
 * closing it frees those still left.
 */
#include "platform/sound/ail.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/sound/aildriver.h"
#include "platform/sound/ailtest.h"
#include "platform/sound/decode.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sdlaudio.h"
#include "platform/sound/wave.h"

namespace platform {

namespace sound {
namespace {
// One string per thread: an error set on the audio thread, in an end callback for instance,
// doesn't show up on the main thread. Success doesn't clear it, so it means something only right
// after a failed call.
thread_local std::string t_lastError;
}  // namespace

void SetError(const std::string& e) { t_lastError = e; }
const std::string& LastError() { return t_lastError; }

}  // namespace sound

namespace {

// 256 MB, which also keeps accepted sizes within the int32_t that AIL_file_size returns.
constexpr uint32_t kMaxFileSize = 256u << 20;
// Non-zero because a provider of 0 stands for no filter.
constexpr HPROVIDER kRampFilter = 1;

std::atomic<bool> g_offline{false};
// Guards the two failure settings below, which tests write and AIL_open_digital_driver reads.
std::mutex g_hookLock;
std::vector<uint32_t> g_failingRates;
// 0 makes the listed rates fail at either bit depth; 8 or 16 limits the failure to that depth.
int g_failingBits = 0;
// True while the SDL audio subsystem started here is still up, so that it is started once and quit
// once however many drivers are opened.
bool g_sdlAudio = false;

using sound::Locked;
using sound::SetError;

// The caller must hold the driver's lock, since the voice lists and playback positions are used
// throughout.
void RenderLocked(AilDriver& d, void* out, uint32_t frames) {
    // Rebuilt on each render because handles may have been released since the last one; pointers
    // left here from an earlier render must not be used.
    d.active.clear();
    for (auto& s : d.samples) d.active.push_back(&s->voice);
    for (auto& st : d.streams) d.active.push_back(&st->sample->voice);
    d.mixer.Render(d.active, out, frames, [&d](int32_t* acc, uint32_t n) { sound::RenderMidi(d, acc, n); });
    // End callbacks, once per end.
    for (auto& s : d.samples)
        if (s->voice.ended) {
            // Cleared before the callback, so one end is reported once. The lock is recursive, so
            // the callback can call AIL functions on this driver from the same thread, such as
            // AIL_start_sample to play the sound again.
            s->voice.ended = false;
            if (s->eos) s->eos(s.get());
        }
    // A stream's voice reports to the stream's own callback; the eos of its inner sample is not
    // called here.
    for (auto& st : d.streams)
        if (st->sample->voice.ended) {
            st->sample->voice.ended = false;
            if (st->callback) st->callback(st.get());
        }
    sound::RunMidiCallbacks(d);
}

// Runs on SDL's audio thread. SDL gives the length in bytes and the mixer counts frames: 4096
// bytes of 16-bit stereo, at 4 bytes a frame, are 1024 frames.
void SdlCallback(void* user, Uint8* stream, int len) {
    auto* d = static_cast<AilDriver*>(user);
    std::lock_guard<std::recursive_mutex> g(d->lock);
    RenderLocked(*d, stream, static_cast<uint32_t>(len / d->mixer.FrameBytes()));
}

// A sound file read through the file layer.
bool ReadSoundFile(const char* name, std::vector<uint8_t>& data) {
    if (!name) {
        SetError("no file name");
        return false;
    }
    const ReadResult r = ReadWholeFile(name, kMaxFileSize, data);
    if (r == ReadResult::kNotFound) SetError(std::string("cannot open ") + name);
    if (r == ReadResult::kFailed) SetError(std::string("cannot read ") + name);
    return r == ReadResult::kOk;
}

// Takes no lock, so the voice must not be in a driver's lists yet, or the mixer could read it
// halfway through loading.
bool LoadVoice(sound::Voice& v, const uint8_t* data, uint32_t size) {
    sound::Pcm pcm;
    std::string error;
    if (!sound::DecodeAny(data, size, pcm, error)) {
        SetError(error);
        return false;
    }
    v.Load(std::move(pcm.samples), pcm.channels, pcm.rate);
    return true;
}

} // namespace

int32_t AIL_set_redist_directory(const char*) { return 1; }
// Nothing to start here: SDL audio comes up when the first driver that needs a device is opened.
int32_t AIL_startup() { return 1; }

void AIL_shutdown() {
    if (g_sdlAudio) sound::LoadSdlAudio()->QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudio = false;
}

int32_t AIL_set_preference(uint32_t, int32_t) { return 0; }

// The pointer leads into this thread's error string and holds until the next error is set on the
// thread; copy the text to keep it.
const char* AIL_last_error() { return sound::LastError().c_str(); }

HDIGDRIVER AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t channels, uint32_t) {
    if (rate < sound::kMinRate || rate > sound::kMaxRate || (bits != 8 && bits != 16) || channels < 1 ||
        channels > 2) {
        SetError("unsupported output format");
        return nullptr;
    }
    {
        // Checked ahead of the offline test, so a simulated failure also works without a sound
        // device.
        std::lock_guard<std::mutex> g(g_hookLock);
        if ((g_failingBits == 0 || g_failingBits == bits) &&
            std::find(g_failingRates.begin(), g_failingRates.end(), rate) != g_failingRates.end()) {
            SetError("the output rate is not available");
            return nullptr;
        }
    }
    auto d = std::make_unique<AilDriver>(rate, bits, channels);
    // An offline driver keeps device at 0, which tells AIL_close_digital_driver that there is no
    // SDL device to close. Its sound is pulled through ail_test::Render.
    if (g_offline) return sound::RegisterDriver(d.release());
    const sound::SdlAudio* sdl = sound::LoadSdlAudio();
    if (!sdl) {
        SetError("audio: SDL2 cannot be loaded");
        return nullptr;
    }
    // Remembers whether this call starts the subsystem: a failed open may undo its own start, but
    // not one that an earlier driver relies on.
    const bool startsAudio = !g_sdlAudio;
    if (startsAudio) {
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetError(std::string("audio: ") + sdl->GetError());
            return nullptr;
        }
        g_sdlAudio = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(rate);
    want.format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(channels);
    // Frames per callback: at 22050 Hz, 1024 frames last about 46 ms, which is also roughly how
    // coarse the timing of end callbacks is.
    want.samples = 1024;
    want.callback = SdlCallback;
    want.userdata = d.get();
    // The final 0 allows no change of format, so SDL converts for the hardware and the callback's
    // buffer keeps the layout the mixer was built for.
    d->device = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!d->device) {
        // The text is fetched before the shutdown below, as further SDL calls may replace it.
        SetError(std::string("audio: ") + sdl->GetError());
        // Callers shut down only after a driver opened: the audio system
        // started for this one goes, so the next open chooses its own.
        if (startsAudio) AIL_shutdown();
        return nullptr;
    }
    // SDL opens devices paused; from here the callback can run on the audio thread, so the driver
    // must be complete by now.
    sdl->PauseAudioDevice(d->device, 0);
    return sound::RegisterDriver(d.release());
}

void AIL_close_digital_driver(HDIGDRIVER dig) {
    if (!dig) return;
    // Has to come first, as the callback uses the driver about to be deleted. The driver's lock
    // must not be held here: SDL waits for a running callback, and that callback may be waiting
    // for the lock.
    if (dig->device) sound::LoadSdlAudio()->CloseAudioDevice(dig->device);  // the callback no longer runs
    sound::UnregisterDriver(dig);
    delete dig;
}

void AIL_set_digital_master_volume_level(HDIGDRIVER dig, float level) {
    // Clamped to 0..1, so 1.5 is stored as 1.0.
    if (dig) Locked(dig, [&] { dig->mixer.master = std::clamp(level, 0.0f, 1.0f); });
}

float AIL_digital_master_volume_level(HDIGDRIVER dig) {
    return dig ? Locked(dig, [&] { return dig->mixer.master; }) : 0.0f;
}

HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER dig) {
    if (!dig) return nullptr;
    return Locked(dig, [&] {
        // Held by pointer, so the handle and its voice keep their address when the list grows.
        auto s = std::make_unique<AilSample>();
        s->driver = dig;
        dig->samples.push_back(std::move(s));
        return dig->samples.back().get();
    });
}

// Removal happens under the lock, so no render can be using the voice. The driver is fetched first
// because the sample no longer exists after the erase.
void AIL_release_sample_handle(HSAMPLE s) {
    if (!s) return;
    AilDriver* d = s->driver;
    Locked(d, [&] {
        auto& v = d->samples;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == s; }), v.end());
    });
}

int32_t AIL_set_sample_file(HSAMPLE s, const void* image, int32_t) {
    if (!s) return 0;
    uint32_t size = 0;
    // The image carries no length argument; its size is looked up from the sound memory block, so
    // a pointer that isn't such a block is refused.
    if (!image || !AIL_mem_block_size(image, &size)) {
        SetError("the sample image is not a sound buffer");
        return 0;
    }
    const int type = sound::FileType(static_cast<const uint8_t*>(image), size);
    // DecodeAny isn't limited to the two wave types, so other kinds are turned away here.
    if (type != AILFILETYPE_PCM_WAV && type != AILFILETYPE_ADPCM_WAV) {
        SetError("the sample image is not a wave file");
        return 0;
    }
    sound::Pcm pcm;
    std::string error;
    if (!sound::DecodeAny(static_cast<const uint8_t*>(image), size, pcm, error)) {
        SetError(error);
        return 0;
    }
    // Decoding is already done, so the audio thread is held up only while the result is handed
    // over. A new sound starts with a loop count of 1, so a caller's own count must be set after
    // this call.
    return Locked(s->driver, [&] {
        s->voice.Load(std::move(pcm.samples), pcm.channels, pcm.rate);
        s->voice.loopCount = 1;
        return 1;
    });
}

void AIL_set_sample_volume_pan(HSAMPLE s, float volume, float pan) {
    if (s) Locked(s->driver, [&] {
            s->voice.volume = std::clamp(volume, 0.0f, 1.0f);
            s->voice.pan = std::clamp(pan, 0.0f, 1.0f);
        });
}

void AIL_sample_volume_pan(HSAMPLE s, float* volume, float* pan) {
    if (!s) return;
    Locked(s->driver, [&] {
        if (volume) *volume = s->voice.volume;
        if (pan) *pan = s->voice.pan;
    });
}

void AIL_set_sample_loop_count(HSAMPLE s, int32_t count) {
    // Negative counts become 1; 0 is stored as given.
    if (s) Locked(s->driver, [&] { s->voice.loopCount = count < 0 ? 1 : count; });
}

int32_t AIL_sample_loop_count(HSAMPLE s) {
    return s ? Locked(s->driver, [&] { return s->voice.loopCount; }) : 0;
}

void AIL_start_sample(HSAMPLE s) {
    if (!s) return;
    Locked(s->driver, [&] {
        sound::Voice& v = s->voice;
        // A voice with no sound loaded keeps its status instead of turning to playing.
        if (v.frames == 0) return;
        v.pos = 0;
        v.loopsDone = 0;
        v.ended = false;
        // Clears the low-pass filter's memory, so the tail of the previous play doesn't leak into
        // the new start.
        v.lpState[0] = v.lpState[1] = 0;
        v.status = SMP_PLAYING;
    });
}

void AIL_stop_sample(HSAMPLE s) {
    if (s) Locked(s->driver, [&] {
            // Only a playing voice can be stopped, and only a stopped one resumed, so a finished
            // voice isn't revived by a stop and resume pair. The position is kept.
            if (s->voice.status == SMP_PLAYING) s->voice.status = SMP_STOPPED;
        });
}

void AIL_resume_sample(HSAMPLE s) {
    if (s) Locked(s->driver, [&] {
            if (s->voice.status == SMP_STOPPED) s->voice.status = SMP_PLAYING;
        });
}

void AIL_end_sample(HSAMPLE s) {
    // Sets the status alone: ended is not raised here, so this call by itself doesn't cause an end
    // callback.
    if (s) Locked(s->driver, [&] { s->voice.status = SMP_DONE; });
}

uint32_t AIL_sample_status(HSAMPLE s) {
    // A null handle reads as finished, so a caller waiting for the end doesn't wait forever.
    return s ? Locked(s->driver, [&] { return s->voice.status; }) : SMP_DONE;
}

void AIL_sample_ms_position(HSAMPLE s, int32_t* total, int32_t* current) {
    if (!s) return;
    Locked(s->driver, [&] {
        if (total) *total = static_cast<int32_t>(s->voice.TotalMs());
        if (current) *current = static_cast<int32_t>(s->voice.CurrentMs());
    });
}

void AIL_set_sample_ms_position(HSAMPLE s, int32_t ms) {
    if (s) Locked(s->driver, [&] { s->voice.SetMs(ms); });
}

void AIL_set_sample_low_pass_cut_off(HSAMPLE s, float cutoff) {
    if (s) Locked(s->driver, [&] { s->voice.cutoff = cutoff; });
}

AILSAMPLECB AIL_register_EOS_callback(HSAMPLE s, AILSAMPLECB cb) {
    if (!s) return nullptr;
    // Hands back the previous callback, so the caller can restore it; null turns the notice off.
    return Locked(s->driver, [&] { return std::exchange(s->eos, cb); });
}

int32_t AIL_find_filter(const char* name, HPROVIDER* filter) {
    if (!name || !filter || std::strcmp(name, "Volume Ramp Filter") != 0) {
        SetError("no such filter");
        return 0;
    }
    *filter = kRampFilter;
    return 1;
}

// Stage 1 is the one stage accepted. A provider other than the ramp filter, such as 0, removes the
// filter.
int32_t AIL_set_sample_processor(HSAMPLE s, int32_t stage, HPROVIDER provider) {
    if (!s || stage != 1) return 0;
    return Locked(s->driver, [&] {
        const bool install = provider == kRampFilter;
        // A first installation starts at full level with no ramp under way; installing again over
        // an active filter leaves its running ramp alone.
        if (install && !s->voice.rampInstalled) {
            s->voice.rampLevel = s->voice.rampFrom = s->voice.rampTo = 1.0f;
            s->voice.rampFrames = s->voice.rampDone = 0;
        }
        s->voice.rampInstalled = install;
        return 1;
    });
}

int32_t AIL_sample_stage_property(HSAMPLE s, int32_t stage, const char* name, void* before, const void* value,
                                  void* after) {
    if (!s || stage != 1 || !name) return 0;
    return Locked(s->driver, [&] {
        sound::Voice& v = s->voice;
        if (!v.rampInstalled) return 0;
        float* field = nullptr;
        // A computed snapshot rather than a stored field, so "Ramp At" can be read but a value
        // given for it is ignored.
        float at = v.RampAt();
        if (std::strcmp(name, "Ramp Time") == 0)
            field = &v.rampTimeMs;
        else if (std::strcmp(name, "Ramp To") == 0)
            field = &v.rampTo;
        else if (std::strcmp(name, "Ramp At") == 0)
            field = &at;
        else
            return 0;
        // Read, write, read again: with "Ramp To" at 1.0 and a value of 0.0, before receives 1.0
        // and after receives 0.0. Each pointer given must refer to a float.
        if (before) std::memcpy(before, field, sizeof(float));
        if (value && field != &at) {
            std::memcpy(field, value, sizeof(float));
            // Writing the target is what starts a ramp; writing "Ramp Time" only stores the
            // duration.
            if (field == &v.rampTo) v.StartRamp(s->driver->mixer.Rate());
        }
        if (after) std::memcpy(after, field, sizeof(float));
        return 1;
    });
}

HSTREAM AIL_open_stream(HDIGDRIVER dig, const char* name, int32_t) {
    if (!dig) return nullptr;
    std::vector<uint8_t> data;
    if (!ReadSoundFile(name, data)) return nullptr;
    auto st = std::make_unique<AilStream>();
    st->driver = dig;
    st->sample = std::make_unique<AilSample>();
    st->sample->driver = dig;
    // The whole file is decoded now, not piece by piece during playback. The stream joins the
    // driver's list only afterwards, so a failure leaves nothing behind and the mixer doesn't meet
    // a half-loaded voice.
    if (!LoadVoice(st->sample->voice, data.data(), static_cast<uint32_t>(data.size()))) return nullptr;
    return Locked(dig, [&] {
        dig->streams.push_back(std::move(st));
        return dig->streams.back().get();
    });
}

void AIL_close_stream(HSTREAM st) {
    if (!st) return;
    AilDriver* d = st->driver;
    Locked(d, [&] {
        auto& v = d->streams;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == st; }), v.end());
    });
}

void AIL_start_stream(HSTREAM st) {
    if (st) AIL_start_sample(st->sample.get());
}

// Non-zero pauses and 0 resumes; resuming has no effect on a stream that hasn't been paused.
void AIL_pause_stream(HSTREAM st, int32_t onoff) {
    if (!st) return;
    if (onoff)
        AIL_stop_sample(st->sample.get());
    else
        AIL_resume_sample(st->sample.get());
}

void AIL_set_stream_loop_count(HSTREAM st, int32_t count) {
    if (st) AIL_set_sample_loop_count(st->sample.get(), count);
}

int32_t AIL_stream_loop_count(HSTREAM st) { return st ? AIL_sample_loop_count(st->sample.get()) : 0; }

uint32_t AIL_stream_status(HSTREAM st) { return st ? AIL_sample_status(st->sample.get()) : SMP_DONE; }

void AIL_set_stream_ms_position(HSTREAM st, int32_t ms) {
    if (st) AIL_set_sample_ms_position(st->sample.get(), ms);
}

void AIL_stream_ms_position(HSTREAM st, int32_t* total, int32_t* current) {
    if (st) AIL_sample_ms_position(st->sample.get(), total, current);
}

// The stream still owns this sample, which isn't in the driver's sample list:
// AIL_release_sample_handle removes nothing for it, and it goes when the stream is closed.
HSAMPLE AIL_stream_sample_handle(HSTREAM st) { return st ? st->sample.get() : nullptr; }

AILSTREAMCB AIL_register_stream_callback(HSTREAM st, AILSTREAMCB cb) {
    if (!st) return nullptr;
    return Locked(st->driver, [&] { return std::exchange(st->callback, cb); });
}

void AIL_set_stream_user_data(HSTREAM st, uint32_t index, intptr_t value) {
    // Indices 0 to 7 exist; a write beyond them is dropped and a read gives 0.
    if (st && index < 8) Locked(st->driver, [&] { st->userData[index] = value; });
}

intptr_t AIL_stream_user_data(HSTREAM st, uint32_t index) {
    if (!st || index >= 8) return 0;
    return Locked(st->driver, [&] { return st->userData[index]; });
}

int32_t AIL_file_size(const char* name) {
    if (!name) return -1;
    FILE* f = OpenFile(name, "rb");
    if (!f) {
        SetError(std::string("cannot open ") + name);
        return -1;
    }
    long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    // Uses the same limit as AIL_file_read, so a 300 MB file gives -1 here and can't be read there
    // either.
    return size < 0 || static_cast<unsigned long>(size) > kMaxFileSize ? -1 : static_cast<int32_t>(size);
}

// A buffer passed in dest must hold the whole file, as its size isn't checked here; AIL_file_size
// tells how much is needed. With a null dest the caller receives a new sound memory block.
void* AIL_file_read(const char* name, void* dest) {
    std::vector<uint8_t> data;
    if (!ReadSoundFile(name, data)) return nullptr;
    void* out = dest;
    if (!out) out = AIL_mem_alloc_lock(static_cast<uint32_t>(data.size()));
    if (!out) {
        SetError("out of memory");
        return nullptr;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    return out;
}

int32_t AIL_file_type(const void* data, uint32_t size) {
    return sound::FileType(static_cast<const uint8_t*>(data), size);
}

int32_t AIL_WAV_info(const void* data, AILSOUNDINFO* info) {
    uint32_t size = 0;
    if (!data || !info || !AIL_mem_block_size(data, &size)) {
        SetError("the wave image is not a sound buffer");
        return 0;
    }
    sound::WaveInfo w;
    std::string error;
    if (!sound::ParseWave(static_cast<const uint8_t*>(data), size, w, error)) {
        SetError(error);
        return 0;
    }
    *info = AILSOUNDINFO();
    // Filled only after parsing succeeded, so a failed call leaves the caller's struct as it was.
    // The pointers are passed on and no sound data is copied here.
    info->format = w.format;
    info->data_ptr = w.data;
    info->data_len = w.dataLen;
    info->rate = w.rate;
    info->bits = w.bits;
    info->channels = w.channels;
    info->samples = w.frames;
    info->block_size = w.blockAlign;
    info->initial_ptr = w.data;
    return 1;
}

int32_t AIL_decompress_ADPCM(const AILSOUNDINFO* info, void** out, uint32_t* outSize) {
    if (!info || !out || !outSize || info->format != 17 || !info->data_ptr) {
        SetError("not an IMA ADPCM sound");
        return 0;
    }
    sound::WaveInfo w;
    w.format = 17;
    w.channels = info->channels;
    w.rate = info->rate;
    // IMA ADPCM packs each sample into 4 bits, so the depth is fixed here and info->bits is not
    // consulted.
    w.bits = 4;
    w.blockAlign = info->block_size;
    w.data = static_cast<const uint8_t*>(info->data_ptr);
    w.dataLen = info->data_len;
    std::vector<int16_t> pcm;
    std::string error;
    if (!sound::DecodeImaAdpcm(w, pcm, error)) {
        SetError(error);
        return 0;
    }
    *out = sound::MakeWaveImage(pcm.data(), static_cast<uint32_t>(pcm.size() / w.channels), w.channels, w.rate,
                                outSize);
    // The result is a complete wave image, not bare samples. On this failure *out has been set to
    // null.
    if (!*out) SetError("decoded sound too large");
    return *out != nullptr;
}

int32_t AIL_decompress_ASI(const void* data, uint32_t size, const char* hint, void** out, uint32_t* outSize,
                           void*) {
    if (!data || !hint || !out || !outSize) {
        SetError("bad arguments");
        return 0;
    }
    std::string h(hint);
    // Lower case lets "THEME.MP3" match ".mp3". The cast to unsigned char is needed because
    // tolower is undefined for negative values, which letters outside ASCII can have.
    for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto* d = static_cast<const uint8_t*>(data);
    sound::Pcm pcm;
    std::string error;
    bool ok;
    // The ending of the hint picks the decoder, not the data. The length test comes first because
    // size() - 4 would wrap around for a shorter hint.
    if (h.size() >= 4 && h.compare(h.size() - 4, 4, ".mp3") == 0)
        ok = sound::DecodeMp3(d, size, pcm, error);
    else if (h.size() >= 4 && h.compare(h.size() - 4, 4, ".ogg") == 0)
        ok = sound::DecodeVorbis(d, size, pcm, error);
    else {
        ok = false;
        error = "no decoder for " + h;
    }
    if (!ok) {
        SetError(error);
        return 0;
    }
    *out = sound::MakeWaveImage(pcm.samples.data(), static_cast<uint32_t>(pcm.samples.size() / pcm.channels),
                                pcm.channels, pcm.rate, outSize);
    if (!*out) SetError("decoded sound too large");
    return *out != nullptr;
}

namespace ail_test {

// Affects drivers opened afterwards; one already open keeps its device.
void SetOffline(bool offline) { g_offline = offline; }

// An empty list ends the simulated failures.
void SetFailingRates(std::vector<uint32_t> rates, int bits) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_failingRates = std::move(rates);
    g_failingBits = bits;
}

// Does what the SDL callback does, but on the calling thread, so end callbacks have run by the
// time it returns. out must have room for the given number of frames in the driver's format.
void Render(HDIGDRIVER dig, void* out, uint32_t frames) {
    if (!dig) return;
    std::lock_guard<std::recursive_mutex> g(dig->lock);
    RenderLocked(*dig, out, frames);
}

} // namespace ail_test

} // namespace platform
