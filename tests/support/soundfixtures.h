#pragma once
// Sound fixtures of the tests: sine waves, their frequency, and Ogg Vorbis
// files written with libvorbisenc.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

std::vector<int16_t> Sine(double freq, uint32_t rate, uint32_t frames, double amplitude);
// Zero crossings from below per second of the channel (stride = channels).
double Frequency(const int16_t* s, size_t frames, int stride, uint32_t rate);
// A mono Ogg Vorbis file of a sine at amplitude 12000; empty when the encoder refuses.
std::string OggVorbisSine(double freq, uint32_t rate, uint32_t frames);

// A DLS instrument set of one instrument (bank 0, program 0) for every key:
// a looped sine of 440 Hz at 22,000 Hz whose unity note is 69 (A4).
std::string MinimalDls();

} // namespace testenv
