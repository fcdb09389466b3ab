#pragma once
// Sound fixtures of the tests: sine waves, their frequency, and Ogg Vorbis
// files written with libvorbisenc. Free of the test framework: the brand
// kit's media tool builds it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

std::vector<int16_t> Sine(double freq, uint32_t rate, uint32_t frames, double amplitude);
// A RIFF wave of the samples: mono, 16-bit PCM.
std::string MonoWave(const std::vector<int16_t>& pcm, uint32_t rate);
// 0.1 s of silence as a wave (mono, 16 bits, 11,025 Hz), written out byte
// for byte for the benchmarks and fuzz targets, which do not link the
// fixtures.
inline std::string SilentWave() {
    return std::string(
               "RIFF\xBC\x08\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
               "\x11\x2B\x00\x00\x22\x56\x00\x00\x02\x00\x10\x00"
               "data\x98\x08\x00\x00",
               44) +
           std::string(2200, '\0');
}
// Zero crossings from below per second of the channel (stride = channels).
double Frequency(const int16_t* s, size_t frames, int stride, uint32_t rate);
// Where sound is in a stereo 16-bit output (such as the file of SDL's
// "disk" audio driver): the first and last frames that are not silent, of
// total frames.
struct Heard {
    size_t first = 0, last = 0, total = 0;
    bool any = false;
};
Heard FindSound(const std::string& raw);
// The output file of SDL's "disk" audio driver as far as it was written
// when opened. The driver goes on writing (faster than real time with a
// short delay): a reader that reads to the end could chase it for ever
// when it reads more slowly than the driver writes.
std::string ReadSoundOutput(const std::string& path);
// A mono Ogg Vorbis file of a sine at amplitude 12000; empty when the encoder refuses.
std::string OggVorbisSine(double freq, uint32_t rate, uint32_t frames);
// A mono Ogg Vorbis file of the samples (quality 0.5); empty when the encoder refuses.
std::string OggVorbis(const std::vector<int16_t>& pcm, uint32_t rate);

// A standard MIDI file (format 0, 60 ticks a quarter) of two notes on
// program 79: A4 for half a second, then (after a tempo change to one quarter
// a second) C5 for half a second, a pitch bend, and the end at 2.666 s.
std::string TwoNoteMidi();
// Its XMIDI twin, as the converter writes it.
std::string TwoNoteXmidi();

// A DLS instrument set of one instrument (bank 0, program 0) for every key:
// a looped sine of 440 Hz at 22,000 Hz whose unity note is 69 (A4).
std::string MinimalDls();

} // namespace testenv
