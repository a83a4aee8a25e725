// The window's sound path without the window: the full console's frames through the frame loop,
// paced, into SDL's file-writing "disk" driver. The file holds the cartridge's music, as long as
// the run, and the output never ran dry or dropped a sample.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "driver/full_console.h"
#include "driver_fixture.h"
#include "frontend/sound_controls.h"
#include "frontend/time_controls.h"

namespace Driver_Test {
namespace {

const std::string Nes15 = std::string(KESTRANO_CARTRIDGES_DIR) + "/nes15/nes15-NTSC.nes";

class Full_Console_Sound : public Driver_Fixture {
protected:
    void SetUp() override
    {
        Driver_Fixture::SetUp();
        if (!std::filesystem::exists(Nes15)) GTEST_SKIP() << Nes15 << " is not here";
        setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (folder + "sound.raw").c_str(), 1);
        Full_Console::Selected = true;
        Sound::Current = {};
        Sound::Install();
    }
    void TearDown() override
    {
        Sound::Set_Full_Console(false);
        Full_Console::After_Frame = nullptr;
        Full_Console::Selected = false;
        Full_Console::Unload();
        Emu::Frame_Boundary_Hook = nullptr;
        Time_Controls::Cartridge_Changed();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("XDG_DATA_HOME");
        Driver_Fixture::TearDown();
    }
};

TEST_F(Full_Console_Sound, APacedRunPlaysTheMusicIntoTheDiskDriverWithoutGaps)
{
    EXPECT_TRUE(Sound::Follow_Emulation());
    EXPECT_TRUE(Sound::Full_Console());
    Emu::Limit_Speed = True16;
    Toolkit::Headless::Sleep_In_Wait = true;
    using Clock = std::chrono::steady_clock;
    Clock::time_point opened{};
    double played = 0;
    uint64_t underruns = 0, dropped = 0, queued = 0;
    int frames = 0;
    Clock::time_point last{};
    double longest_ms = 0;  // the longest time between two frame boundaries
    Emu::Frame_Boundary_Hook = [&] {
        Sound::Output& output = Sound::Window_Output();
        const Clock::time_point now = Clock::now();
        if (output.Is_Open() && opened == Clock::time_point{}) opened = now;
        // From the tenth frame on: the first ones open the device and fill the queue.
        if (frames >= 10)
            longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++frames;
        // Start on the title screen brings up the board and its music.
        NES_Hardware::Joypad_Buttons = frames >= 30 && frames < 36 ? 0x08 : 0;
        if (frames < 150) return;
        // Closed here, at the end of the paced run, as a pause closes it.
        played = std::chrono::duration<double>(Clock::now() - opened).count();
        underruns = output.Underruns();
        dropped = output.Dropped_Samples();
        queued = output.Queued_Samples();
        Sound::Stop_Output();
        Emu::Stop_Request = True16;
    };
    Emu::Load_File_And_Start(Nes15);
    ASSERT_TRUE(Full_Console::Active());
    EXPECT_EQ(frames, 150);
    // A frame later than the queue's margin leaves the device without samples whatever the output
    // does: a host that busy says nothing about gaps.
    if (longest_ms > 1000 / Full_Console::Frame_Rate + Sound::Window_Output().Config().Target_Ms - 5)
        GTEST_SKIP() << "the host held the paced run back: " << longest_ms << " ms between two frames";
    EXPECT_EQ(underruns, 0u);
    EXPECT_EQ(dropped, 0u);

    std::ifstream in(folder + "sound.raw", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    const double length = static_cast<double>(samples.size()) / 48000;
    EXPECT_NEAR(length, played, played * 0.01 + 0.020) << "file " << length << " s, run " << played << " s";
    EXPECT_NEAR(static_cast<double>(queued) / 48000, played, played * 0.01 + 0.050);
    // The music plays from about half a second on.
    size_t loud = 0;
    for (int16_t s : samples) loud += s > 500 || s < -500;
    EXPECT_GT(loud, samples.size() / 10);
    std::printf("disk driver: run %.3f s, file %.3f s, %zu of %zu samples above 500\n", played, length, loud,
                samples.size());
}

}  // namespace
}  // namespace Driver_Test
