// The runner's sound in full console mode: --wav writes what a cartridge's register writes make,
// a pulse at its pitch and silence while $4015 holds 0; --sound off and the options' errors.
#include "driver_fixture.h"
#include "support/wav_file.h"

#ifdef KESTRANO_RUN_PATH

namespace Driver_Test {
namespace {

constexpr double Frames_Per_Second = 21477272.0 / 12.0 / 29780.5;

// At $C000: $4015 = status, pulse 1 at duty 50% and constant volume 15 with its length halted,
// its period written low byte then high byte; then JMP to itself.
Bytes Pulse_Program(uint8_t status, uint16_t period)
{
    return {0xA9, status, 0x8D, 0x15, 0x40,                                  // LDA #status / STA $4015
            0xA9, 0xBF, 0x8D, 0x00, 0x40,                                    // LDA #$BF / STA $4000
            0xA9, static_cast<uint8_t>(period), 0x8D, 0x02, 0x40,            // STA $4002
            0xA9, static_cast<uint8_t>(period >> 8), 0x8D, 0x03, 0x40,       // STA $4003
            0x4C, 0x14, 0xC0};                                               // $C014: JMP $C014
}

class Runner_Sound : public Driver_Fixture {
protected:
    std::string Quoted(const std::string& name) { return "'" + folder + name + "'"; }
};

TEST_F(Runner_Sound, APulseSoundsAtItsPeriodsPitch)
{
    for (const uint16_t period : {0x0FDu, 0x1ABu, 0x054u, 0x3F8u}) {
        SCOPED_TRACE(period);
        Write_Image("pulse.nes", Ines_Image(Pulse_Program(0x01, period)));
        ASSERT_EQ(Run(Quoted("pulse.nes") + " --mode full --frames 120 --wav " + Quoted("pulse.wav")), 0);
        const Test_Support::Wav_File wav = Test_Support::Read_Wav(folder + "pulse.wav");
        ASSERT_TRUE(wav.Valid);
        EXPECT_EQ(wav.Rate, 48000u);
        EXPECT_EQ(wav.Channels, 1u);
        EXPECT_EQ(wav.Bits, 16u);
        // As long as the frames run, within 1%.
        const double expected_length = 120 * 48000 / Frames_Per_Second;
        EXPECT_NEAR(static_cast<double>(wav.Samples.size()), expected_length, expected_length * 0.01);
        const double expected = 1789773.0 / (16.0 * (period + 1));
        const double measured = Test_Support::Tone_Frequency(wav.Samples, wav.Samples.size() / 2, 48000);
        EXPECT_NEAR(measured, expected, expected * 0.005);
    }
}

TEST_F(Runner_Sound, SilenceWhileTheStatusRegisterHoldsZero)
{
    Write_Image("quiet.nes", Ines_Image(Pulse_Program(0x00, 0x0FD)));
    ASSERT_EQ(Run(Quoted("quiet.nes") + " --mode full --frames 60 --wav " + Quoted("quiet.wav")), 0);
    const Test_Support::Wav_File wav = Test_Support::Read_Wav(folder + "quiet.wav");
    ASSERT_TRUE(wav.Valid);
    ASSERT_GT(wav.Samples.size(), 40000u);
    EXPECT_EQ(*std::max_element(wav.Samples.begin(), wav.Samples.end()), 0);
    EXPECT_EQ(*std::min_element(wav.Samples.begin(), wav.Samples.end()), 0);
}

TEST_F(Runner_Sound, OptionsNeedTheFullConsoleAndSoundOffWritesNoWav)
{
    Write_Image("pulse.nes", Ines_Image(Pulse_Program(0x01, 0x0FD)));
    const std::string game = Quoted("pulse.nes");
    const std::string wav = Quoted("out.wav");
    struct Case {
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"--mode full --frames 10 --sound off", 0},
        {"--mode full --frames 10 --sound on", 0},
        {"--frames 10 --wav " + wav, 2},
        {"--frames 10 --sound off", 2},
        {"--mode full --frames 10 --sound maybe", 2},
        {"--mode full --frames 10 --sound off --wav " + wav, 2},
        {"--mode full --frames 10 --wav " + Quoted("no/such/folder.wav"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(game + " " + c.arguments), c.status);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "out.wav"));
}

}  // namespace
}  // namespace Driver_Test

#endif
