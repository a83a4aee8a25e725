// The rewind ring: frames come back newest first and exactly, its limits drop the oldest, and the
// design's machine stepped back through it shows the pictures it showed.
#include "driver/rewind.h"
#include "driver/snapshot.h"
#include "driver_fixture.h"

namespace Driver_Test {
namespace {

std::vector<uint8_t> Frame_Bytes(int n, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + n * (i % 5 == 0 ? 3 : 0)) & 255);
    return bytes;
}

TEST(Rewind_Ring, StepsBackThroughEveryFrameNewestFirst)
{
    Rewind::Ring ring(100, 1 << 20);
    std::vector<std::vector<uint8_t>> pushed;
    for (int n = 0; n < 12; ++n) {
        // A frame of another size now and then is kept whole instead of as a difference.
        pushed.push_back(Frame_Bytes(n, n == 6 ? 900 : 1000));
        ring.Push(pushed.back(), std::make_shared<int>(n));
    }
    EXPECT_EQ(ring.Frames(), 12u);
    std::vector<uint8_t> bytes;
    std::shared_ptr<const void> attachment;
    for (int n = 10; n >= 0; --n) {
        ASSERT_TRUE(ring.Step_Back(bytes, attachment)) << n;
        EXPECT_EQ(bytes, pushed[static_cast<size_t>(n)]) << "frame " << n;
        EXPECT_EQ(*static_cast<const int*>(attachment.get()), n);
    }
    EXPECT_FALSE(ring.Step_Back(bytes, attachment));
    EXPECT_EQ(ring.Frames(), 1u);

    // Pushing after stepping back continues from the frame stepped back to.
    ring.Push(Frame_Bytes(50, 1000));
    ASSERT_TRUE(ring.Step_Back(bytes, attachment));
    EXPECT_EQ(bytes, pushed[0]);
}

TEST(Rewind_Ring, LimitsDropTheOldestFrames)
{
    Rewind::Ring ring(5, 1 << 20);
    for (int n = 0; n < 20; ++n) ring.Push(Frame_Bytes(n, 1000));
    EXPECT_EQ(ring.Frames(), 5u);
    std::vector<uint8_t> bytes;
    std::shared_ptr<const void> attachment;
    int steps = 0;
    while (ring.Step_Back(bytes, attachment)) ++steps;
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(bytes, Frame_Bytes(15, 1000));

    Rewind::Ring small(1000, 3000);  // the newest frame alone is 1000 bytes
    for (int n = 0; n < 50; ++n) small.Push(Frame_Bytes(n, 1000));
    EXPECT_LE(small.Bytes(), 3000u);
    EXPECT_GE(small.Frames(), 2u);

    small.Set_Limits(0, 3000);  // rewind turned off
    EXPECT_EQ(small.Frames(), 0u);
    small.Push(Frame_Bytes(1, 1000));
    EXPECT_EQ(small.Frames(), 0u);
}

class Rewind_Machine : public Driver_Fixture {};

TEST_F(Rewind_Machine, SteppingBackShowsTheEarlierPictures)
{
    Toolkit::Headless::On_Show_OpenROM = [] { return std::string("SI"); };
    Emu::Set_Rom_Path(KESTRANO_DEMO_NES);
    Rewind::Ring ring(600, 64u << 20);
    std::vector<std::vector<uint32_t>> pictures;
    int frames = 0;
    const auto buttons_for = [](int frame) { return static_cast<uint8_t>(frame < 20 ? 0x80 : frame < 40 ? 0x20 : 0x11); };
    Emu::Frame_Boundary_Hook = [&] {
        ++frames;
        Snapshot::Design_State state;
        Snapshot::Take(state);
        ring.Push(Snapshot::Compact_Bytes(state), state.Tile_Cache);
        pictures.push_back(Snapshot::Picture());
        NES_Hardware::Joypad_Buttons = buttons_for(frames);
        if (frames == 60) Emu::Stop_Request = True16;
    };
    Emu::Menu_File_Open_Click();
    Emu::Frame_Boundary_Hook = nullptr;
    ASSERT_EQ(frames, 60);
    ASSERT_NE(pictures[10], pictures[50]) << "the demo should move its ball";

    std::vector<uint8_t> bytes;
    std::shared_ptr<const void> cache;
    Snapshot::Design_State state;
    for (int back = 1; back <= 30; ++back) {
        ASSERT_TRUE(ring.Step_Back(bytes, cache));
        Snapshot::From_Compact_Bytes(bytes, std::static_pointer_cast<const std::vector<uint32_t>>(cache), state);
        Snapshot::Restore(state);
        ASSERT_EQ(Snapshot::Picture(), pictures[static_cast<size_t>(59 - back)]) << back << " frames back";
    }
}

}  // namespace
}  // namespace Driver_Test
