#pragma once
// A 16-bit PCM WAV file read back, and the pitch of a steady tone in it.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Test_Support {

struct Wav_File {
    bool Valid = false;
    uint32_t Rate = 0;
    uint16_t Channels = 0, Bits = 0;
    std::vector<int16_t> Samples;
};

// The header's fields and the data chunk; not Valid when the file is short or no RIFF WAVE.
inline Wav_File Read_Wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav_File wav;
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return wav;
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | uint32_t{u16(at + 2)} << 16); };
    wav.Channels = u16(22);
    wav.Rate = u32(24);
    wav.Bits = u16(34);
    const uint32_t data = u32(40);
    if (b.size() < 44 + size_t{data}) return wav;
    wav.Samples.resize(data / 2);
    for (size_t i = 0; i < wav.Samples.size(); ++i) wav.Samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
    wav.Valid = true;
    return wav;
}

// The frequency of a steady tone in samples[from..]: rising edges, each from below a third of the
// lowest level to above a third of the highest, so that ringing and droop around zero count no
// extra edge; 0 when fewer than ten edges are found.
inline double Tone_Frequency(const std::vector<int16_t>& samples, size_t from, double rate)
{
    if (from >= samples.size()) return 0;
    const auto [low, high] = std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
    const int lower = *low / 3, upper = *high / 3;
    int rises = 0;
    size_t first = 0, last = 0;
    bool below = false;
    for (size_t i = from; i < samples.size(); ++i) {
        if (samples[i] < lower) below = true;
        if (below && samples[i] > upper) {
            below = false;
            if (rises++ == 0) first = i;
            last = i;
        }
    }
    if (rises < 10) return 0;
    return (rises - 1) * rate / static_cast<double>(last - first);
}

}  // namespace Test_Support
