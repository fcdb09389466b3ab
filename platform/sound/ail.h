#pragma once
// The sound library the sound objects call: one digital output driver over
// SDL audio with a software mixer, ten voices ("samples"), file streams,
// decoders of the sound file formats to PCM wave images, and the file
// typing. Handles are opaque; results are non-zero on success, and
// AIL_last_error tells why a call failed. Calls may come from the main
// thread while the mixer runs on the audio thread: every entry point takes
// the driver's lock. End callbacks run on the audio thread (or in the
// offline renderer of the tests).
#include <cstdint>

#include "platform/soundmem.h"
#include "platform/export.h"

namespace platform {

struct AilDriver;
struct AilSample;
struct AilStream;
struct AilMidiDriver;
struct AilSequence;
struct AilDlsDevice;
struct AilDlsFile;
using HDIGDRIVER = AilDriver*;
using HSAMPLE = AilSample*;
using HSTREAM = AilStream*;
using HMDIDRIVER = AilMidiDriver*;
using HSEQUENCE = AilSequence*;
using HDLSDEVICE = AilDlsDevice*;
using HDLSFILEID = AilDlsFile*;
using HPROVIDER = uintptr_t;  // a filter; 0 = none

// Sample and stream status.
constexpr uint32_t SMP_DONE = 2;
constexpr uint32_t SMP_PLAYING = 4;
constexpr uint32_t SMP_STOPPED = 8;

// File types of AIL_file_type.
enum AilFileType : int32_t {
    AILFILETYPE_UNKNOWN = 0,
    AILFILETYPE_PCM_WAV = 1,
    AILFILETYPE_ADPCM_WAV = 2,
    AILFILETYPE_MIDI = 5,
    AILFILETYPE_XMIDI = 6,
    AILFILETYPE_XMIDI_DLS = 7,
    AILFILETYPE_XMIDI_MLS = 8,
    AILFILETYPE_DLS = 9,
    AILFILETYPE_MLS = 10,
    AILFILETYPE_MPEG_L3_AUDIO = 13,
    AILFILETYPE_OGG_VORBIS = 16,
};

struct PLATFORM_API AILSOUNDINFO {
    int32_t format = 0;  // 1 PCM, 17 IMA ADPCM
    const void* data_ptr = nullptr;
    uint32_t data_len = 0;
    uint32_t rate = 0;
    int32_t bits = 0;
    int32_t channels = 0;
    uint32_t samples = 0;  // frames
    uint32_t block_size = 0;
    const void* initial_ptr = nullptr;
};

using AILSAMPLECB = void (*)(HSAMPLE);
using AILSTREAMCB = void (*)(HSTREAM);
using AILSEQUENCECB = void (*)(HSEQUENCE);

// Start-up and the driver.
PLATFORM_API int32_t AIL_set_redist_directory(const char* dir);
PLATFORM_API int32_t AIL_startup();
PLATFORM_API void AIL_shutdown();
PLATFORM_API int32_t AIL_set_preference(uint32_t number, int32_t value);
// rate in Hz, bits 8 or 16, channels 1 or 2; null on failure.
PLATFORM_API HDIGDRIVER AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t channels, uint32_t flags);
PLATFORM_API void AIL_close_digital_driver(HDIGDRIVER dig);
PLATFORM_API void AIL_set_digital_master_volume_level(HDIGDRIVER dig, float level);
PLATFORM_API float AIL_digital_master_volume_level(HDIGDRIVER dig);
PLATFORM_API const char* AIL_last_error();

// Voices.
PLATFORM_API HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER dig);
PLATFORM_API void AIL_release_sample_handle(HSAMPLE s);
// A wave file image (PCM, or IMA ADPCM decoded here); the image stays the caller's.
PLATFORM_API int32_t AIL_set_sample_file(HSAMPLE s, const void* image, int32_t block);
PLATFORM_API void AIL_set_sample_volume_pan(HSAMPLE s, float volume, float pan);
PLATFORM_API void AIL_sample_volume_pan(HSAMPLE s, float* volume, float* pan);
PLATFORM_API void AIL_set_sample_loop_count(HSAMPLE s, int32_t count);
PLATFORM_API int32_t AIL_sample_loop_count(HSAMPLE s);
PLATFORM_API void AIL_start_sample(HSAMPLE s);
PLATFORM_API void AIL_stop_sample(HSAMPLE s);
PLATFORM_API void AIL_resume_sample(HSAMPLE s);
PLATFORM_API void AIL_end_sample(HSAMPLE s);
PLATFORM_API uint32_t AIL_sample_status(HSAMPLE s);
PLATFORM_API void AIL_sample_ms_position(HSAMPLE s, int32_t* total, int32_t* current);
PLATFORM_API void AIL_set_sample_ms_position(HSAMPLE s, int32_t ms);
PLATFORM_API void AIL_set_sample_low_pass_cut_off(HSAMPLE s, float cutoff);
PLATFORM_API AILSAMPLECB AIL_register_EOS_callback(HSAMPLE s, AILSAMPLECB cb);

// The one filter: "Volume Ramp Filter" with the properties "Ramp Time"
// (ms), "Ramp To" (level 0..1) and "Ramp At" (fraction of the ramp left).
PLATFORM_API int32_t AIL_find_filter(const char* name, HPROVIDER* filter);
PLATFORM_API int32_t AIL_set_sample_processor(HSAMPLE s, int32_t stage, HPROVIDER provider);
// Sets the property from *value when value is given; before holds the old value.
PLATFORM_API int32_t AIL_sample_stage_property(HSAMPLE s, int32_t stage, const char* name, void* before, const void* value,
                                  void* after);

// Streams: a sound file played through its own voice.
PLATFORM_API HSTREAM AIL_open_stream(HDIGDRIVER dig, const char* name, int32_t memory);
PLATFORM_API void AIL_close_stream(HSTREAM st);
PLATFORM_API void AIL_start_stream(HSTREAM st);
PLATFORM_API void AIL_pause_stream(HSTREAM st, int32_t onoff);
PLATFORM_API void AIL_set_stream_loop_count(HSTREAM st, int32_t count);
PLATFORM_API int32_t AIL_stream_loop_count(HSTREAM st);
PLATFORM_API uint32_t AIL_stream_status(HSTREAM st);
PLATFORM_API void AIL_set_stream_ms_position(HSTREAM st, int32_t ms);
PLATFORM_API void AIL_stream_ms_position(HSTREAM st, int32_t* total, int32_t* current);
PLATFORM_API HSAMPLE AIL_stream_sample_handle(HSTREAM st);
PLATFORM_API AILSTREAMCB AIL_register_stream_callback(HSTREAM st, AILSTREAMCB cb);
PLATFORM_API void AIL_set_stream_user_data(HSTREAM st, uint32_t index, intptr_t value);
PLATFORM_API intptr_t AIL_stream_user_data(HSTREAM st, uint32_t index);

// Files and conversions. Buffers handed out come from AIL_mem_alloc_lock.
// The name goes through the file layer ('\' or '/', letter case).
PLATFORM_API int32_t AIL_file_size(const char* name);
PLATFORM_API void* AIL_file_read(const char* name, void* dest);
PLATFORM_API int32_t AIL_file_type(const void* data, uint32_t size);
PLATFORM_API int32_t AIL_WAV_info(const void* data, AILSOUNDINFO* info);
PLATFORM_API int32_t AIL_decompress_ADPCM(const AILSOUNDINFO* info, void** out, uint32_t* outSize);
// hint ".mp3" or ".ogg" (an ending of a file name).
PLATFORM_API int32_t AIL_decompress_ASI(const void* data, uint32_t size, const char* hint, void** out, uint32_t* outSize,
                           void* callback);

// MIDI. XMIDI sequences play on a software synthesiser that renders into the
// digital driver opened last: an XMIDI driver uses the system's General
// MIDI SoundFont, a DLS device the DLS instrument sets loaded into it (it
// takes over the sequences of its XMIDI driver). MLS (compressed) sets are
// not supported.

// A standard MIDI file (formats 0 and 1) as an XMIDI file of one sequence.
PLATFORM_API int32_t AIL_MIDI_to_XMI(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, int32_t flags);
// The parts of an XMIDI file with an embedded DLS set (or of a bare XMIDI
// file, dls then null), as new buffers. Fails for MLS sets.
PLATFORM_API int32_t AIL_find_DLS(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, void** dls, uint32_t* dlsSize);
// The same for callers that may pass a bare DLS set or no XMIDI outputs.
PLATFORM_API int32_t AIL_extract_DLS(const void* data, uint32_t size, void** xmi, uint32_t* xmiSize, void** dls, uint32_t* dlsSize,
                        void* callback);

PLATFORM_API HMDIDRIVER AIL_open_XMIDI_driver(uint32_t flags);
PLATFORM_API void AIL_close_XMIDI_driver(HMDIDRIVER mdi);
// Closes a MIDI driver that a DLS device used.
PLATFORM_API void AIL_midiOutClose(HMDIDRIVER mdi);
PLATFORM_API HDLSDEVICE AIL_DLS_open(HMDIDRIVER mdi, HDIGDRIVER dig, const char* library, uint32_t flags, uint32_t rate,
                        int32_t bits, int32_t channels);
PLATFORM_API void AIL_DLS_close(HDLSDEVICE dls, uint32_t flags);
// A DLS image from AIL_mem_alloc_lock; null on failure.
PLATFORM_API HDLSFILEID AIL_DLS_load_memory(HDLSDEVICE dls, const void* image, uint32_t flags);
PLATFORM_API void AIL_DLS_unload(HDLSDEVICE dls, HDLSFILEID file);
PLATFORM_API void AIL_DLS_compact(HDLSDEVICE dls);

PLATFORM_API HSEQUENCE AIL_allocate_sequence_handle(HMDIDRIVER mdi);
PLATFORM_API void AIL_release_sequence_handle(HSEQUENCE seq);
// An XMIDI image from AIL_mem_alloc_lock; 1 when ready, 0 on failure.
PLATFORM_API int32_t AIL_init_sequence(HSEQUENCE seq, const void* image, int32_t sequence);
PLATFORM_API void AIL_start_sequence(HSEQUENCE seq);
PLATFORM_API void AIL_stop_sequence(HSEQUENCE seq);
PLATFORM_API void AIL_resume_sequence(HSEQUENCE seq);
PLATFORM_API void AIL_end_sequence(HSEQUENCE seq);
// 0..127; ms (a fade time) is not used.
PLATFORM_API void AIL_set_sequence_volume(HSEQUENCE seq, int32_t volume, int32_t ms);
PLATFORM_API int32_t AIL_sequence_volume(HSEQUENCE seq);
PLATFORM_API void AIL_set_sequence_loop_count(HSEQUENCE seq, int32_t count);
PLATFORM_API int32_t AIL_sequence_loop_count(HSEQUENCE seq);
PLATFORM_API uint32_t AIL_sequence_status(HSEQUENCE seq);
PLATFORM_API void AIL_sequence_ms_position(HSEQUENCE seq, int32_t* total, int32_t* current);
PLATFORM_API void AIL_set_sequence_ms_position(HSEQUENCE seq, int32_t ms);
PLATFORM_API AILSEQUENCECB AIL_register_sequence_callback(HSEQUENCE seq, AILSEQUENCECB cb);
PLATFORM_API void AIL_set_sequence_user_data(HSEQUENCE seq, uint32_t index, intptr_t value);
PLATFORM_API intptr_t AIL_sequence_user_data(HSEQUENCE seq, uint32_t index);

} // namespace platform
