// The runner's WAV recording of the audio unit: the header, the length of the run, and a pulse's
// pitch read back from the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/apu.h"
#include "frontend/sound_recorder.h"
#include "support/scratch_folder.h"

namespace {

constexpr double Frames_Per_Second = 60.0988;

struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

Wav Read_Wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return wav;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | uint32_t{u16(at + 2)} << 16); };
    wav.channels = u16(22);
    wav.rate = u32(24);
    wav.bits = u16(34);
    const uint32_t data = u32(40);
    if (b.size() < 44 + size_t{data}) return wav;
    wav.samples.resize(data / 2);
    for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
    return wav;
}

// Runs the unit for whole emulated frames, recording each.
void Run_Frames(Console::Apu& apu, Sound::Wav_Recorder* recorder, int frames)
{
    static double carry = 0;
    for (int f = 0; f < frames; ++f) {
        carry += Console::Apu::Cpu_Hz / Frames_Per_Second;
        const auto whole = static_cast<long>(carry);
        carry -= static_cast<double>(whole);
        for (long c = 0; c < whole; ++c) apu.Clock();
        if (recorder) recorder->Frame(apu);
    }
}

class Wav_Recording : public ::testing::Test {
protected:
    void SetUp() override { folder = Test_Support::Make_Scratch_Folder("kestrano-wav"); }
    void TearDown() override { Test_Support::Remove_Scratch_Folder(folder); }
    std::string folder;
};

TEST_F(Wav_Recording, APulseIsWrittenAtItsPitchForTheLengthOfTheRun)
{
    for (const int period : {0x0FD, 0x1AB, 0x054}) {
        SCOPED_TRACE(period);
        Console::Apu apu;
        apu.Power_On();
        Run_Frames(apu, nullptr, 3);  // made before the recording: not in the file
        Sound::Wav_Recorder recorder;
        std::string reason;
        const std::string path = folder + "/pulse.wav";
        ASSERT_TRUE(recorder.Open(path, apu, reason)) << reason;
        apu.Write_Register(0x4015, 0x01);
        apu.Write_Register(0x4000, 0xBF);  // duty 50%, constant volume 15, length halted
        apu.Write_Register(0x4002, static_cast<uint8_t>(period));
        apu.Write_Register(0x4003, static_cast<uint8_t>(period >> 8));
        Run_Frames(apu, &recorder, 120);
        ASSERT_TRUE(recorder.Close(reason)) << reason;

        const Wav wav = Read_Wav(path);
        EXPECT_EQ(wav.rate, 48000u);
        EXPECT_EQ(wav.channels, 1u);
        EXPECT_EQ(wav.bits, 16u);
        EXPECT_EQ(wav.samples.size(), recorder.Samples());
        // 120 frames of 1/60.0988 s, less the unit's short look-behind at the last one.
        EXPECT_NEAR(static_cast<double>(wav.samples.size()), 120 * 48000 / Frames_Per_Second, 20);
        // Rising edges over the last second (the first part holds the filters' settling), each
        // from below a third of the lowest level to above a third of the highest, so that the
        // ringing and droop around zero count no extra edge.
        const size_t from = wav.samples.size() - 48000;
        const auto [low, high] = std::minmax_element(wav.samples.begin() + static_cast<ptrdiff_t>(from), wav.samples.end());
        const int lower = *low / 3, upper = *high / 3;
        int rises = 0;
        size_t first = 0, last = 0;
        bool below = false;
        for (size_t i = from; i < wav.samples.size(); ++i) {
            if (wav.samples[i] < lower) below = true;
            if (below && wav.samples[i] > upper) {
                below = false;
                if (rises++ == 0) first = i;
                last = i;
            }
        }
        ASSERT_GT(rises, 10);
        const double measured = (rises - 1) * 48000.0 / static_cast<double>(last - first);
        const double expected = Console::Apu::Cpu_Hz / (16.0 * (period + 1));
        EXPECT_NEAR(measured, expected, expected * 0.005);
    }
}

TEST_F(Wav_Recording, SoundOffMakesNoSamplesAndAnUnwritableFileIsRefused)
{
    Console::Apu apu;
    apu.Power_On();
    Sound::Silence(apu);
    apu.Write_Register(0x4015, 0x01);
    apu.Write_Register(0x4000, 0xBF);
    apu.Write_Register(0x4003, 0x00);
    Run_Frames(apu, nullptr, 10);
    int16_t out[64];
    EXPECT_EQ(apu.Take_Samples(out, 64), 0u);

    Sound::Wav_Recorder recorder;
    std::string reason;
    EXPECT_FALSE(recorder.Open(folder + "/no/such/folder.wav", apu, reason));
    EXPECT_EQ(reason, "cannot write " + folder + "/no/such/folder.wav");
}

}  // namespace
