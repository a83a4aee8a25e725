// The runner's WAV recording of the audio unit: the header, the length of the run, and a pulse's
// pitch read back from the file.
#include <gtest/gtest.h>

#include <string>

#include "console/apu.h"
#include "frontend/sound_recorder.h"
#include "support/scratch_folder.h"
#include "support/wav_file.h"

namespace {

constexpr double Frames_Per_Second = 60.0988;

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

        const Test_Support::Wav_File wav = Test_Support::Read_Wav(path);
        ASSERT_TRUE(wav.Valid);
        EXPECT_EQ(wav.Rate, 48000u);
        EXPECT_EQ(wav.Channels, 1u);
        EXPECT_EQ(wav.Bits, 16u);
        EXPECT_EQ(wav.Samples.size(), recorder.Samples());
        // 120 frames of 1/60.0988 s, less the unit's short look-behind at the last one.
        EXPECT_NEAR(static_cast<double>(wav.Samples.size()), 120 * 48000 / Frames_Per_Second, 20);
        // Over the last second: the first part holds the filters' settling.
        const double measured = Test_Support::Tone_Frequency(wav.Samples, wav.Samples.size() - 48000, 48000);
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
