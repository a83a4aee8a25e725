// The runner's options for the devices beyond the two joypads: the Four Score with joypads 2 to 4,
// the Famicom's microphone, the Zapper's aim and trigger, and their refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"

#ifdef KESTRANO_RUN_PATH

namespace {

using Console_Test::Nrom;

class Runner_Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrano-runner-devices-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Runs the cartridge for 3 frames with the options; the exit status, the work RAM in ram_.
  int Run(const std::vector<uint8_t>& cartridge, const std::string& options) {
    Console_Test::Write_File(folder_ + "/game.nes", cartridge);
    const std::string command = std::string("'") + KESTRANO_RUN_PATH + "' '" + folder_ + "/game.nes' --frames 3 " +
                                options + " --dump-ram '" + folder_ + "/ram.bin' >/dev/null 2>'" + folder_ + "/err.txt'";
    const int status = std::system(command.c_str());
    std::ifstream in(folder_ + "/ram.bin", std::ios::binary);
    ram_.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Bit `bit` of 26 reads stored from `at` on, as digits.
  std::string Stream(size_t at, int bit) const {
    std::string bits;
    for (size_t i = at; i < at + 26 && i < ram_.size(); ++i) bits += static_cast<char>('0' + (ram_[i] >> bit & 1));
    return bits;
  }

  std::string folder_;
  std::vector<uint8_t> ram_;
};

// Strobes, reads $4016 and $4017 26 times each into $0200 and $0300, and starts again.
std::vector<uint8_t> Reader() {
  return Nrom({0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xA2, 0x00,  //
               0xAD, 0x16, 0x40, 0x9D, 0x00, 0x02, 0xAD, 0x17, 0x40, 0x9D, 0x00, 0x03,  //
               0xE8, 0xE0, 0x1A, 0xD0, 0xEF, 0x4C, 0x00, 0x80});
}

// A white backdrop (rendering off), then $4017 read over and over into $10.
std::vector<uint8_t> White_Reader() {
  return Nrom({0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA9, 0x30, 0x8D, 0x07, 0x20,  //
               0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,                                          //
               0xAD, 0x17, 0x40, 0x85, 0x10, 0x4C, 0x17, 0x80});
}

TEST_F(Runner_Devices, The_Four_Score_Sends_Joypads_1_To_4_And_Its_Signatures) {
  ASSERT_EQ(Run(Reader(), "--mode full --adapter fourscore --press 0:A --press2 0:SELECT --press3 0:B+START "
                          "--press4 1:RIGHT"),
            0);
  ASSERT_EQ(ram_.size(), 0x800u);
  EXPECT_EQ(Stream(0x200, 0), "10000000" "01010000" "00010000" "11");
  EXPECT_EQ(Stream(0x300, 0), "00100000" "00000001" "00100000" "11");
  // Without the adapter joypads 3 and 4 are not there.
  ASSERT_EQ(Run(Reader(), "--mode full --press 0:A --press3 0:B+START"), 0);
  EXPECT_EQ(Stream(0x200, 0), "10000000" + std::string(18, '1'));
}

TEST_F(Runner_Devices, The_Famicom_Sends_Joypads_3_And_4_On_Bit_1_And_Hears_The_Microphone) {
  ASSERT_EQ(Run(Reader(), "--mode full --adapter famicom --press3 0:UP --press4 0:A --microphone 0:off,2:on"), 0);
  EXPECT_EQ(Stream(0x200, 1), "00001000" + std::string(18, '1'));
  EXPECT_EQ(Stream(0x300, 1), "10000000" + std::string(18, '1'));
  EXPECT_EQ(Stream(0x200, 2), std::string(26, '1'));
  ASSERT_EQ(Run(Reader(), "--mode full --adapter famicom --microphone 0:on,2:off"), 0);
  EXPECT_EQ(Stream(0x200, 2), std::string(26, '0'));
}

// The frame ends as the beam leaves the picture at line 240: a pixel of line 230 was drawn 10 lines
// before, one of line 100 long before.
TEST_F(Runner_Devices, The_Zapper_Sees_The_Lines_Just_Drawn_And_Its_Trigger) {
  struct Case {
    const char* Options;
    uint8_t Bits;  // bits 3 and 4 of $4017
  };
  const Case cases[] = {
      {"--zapper 0:128,230", 0x00},       {"--zapper 0:128,100", 0x08}, {"--zapper 0:128,230,half", 0x10},
      {"--zapper 0:-5,230,half", 0x18},   {"--zapper 0:128,230,pull", 0x10},
      {"--zapper 0:128,100 --zapper 2:128,230", 0x00},
      // In port 1 the gun answers on $4016, and $4017 holds a joypad again.
      {"--port1 zapper --zapper 0:128,230,half", 0x00},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(White_Reader(), std::string("--mode full ") + c.Options), 0) << c.Options;
    EXPECT_EQ(ram_.at(0x10) & 0x18, c.Bits) << c.Options;
  }
}

TEST_F(Runner_Devices, Options_Out_Of_Place_Or_Unreadable_Are_Refused) {
  const char* refused[] = {
      "--zapper 0:10,10",  // the design's mode has none of these
      "--mode full --zapper 0:10",
      "--mode full --zapper 0:10,10,squeeze",
      "--mode full --zapper 5:1,1 --zapper 2:1,1",
      "--mode full --adapter hori",
      "--mode full --port2 mouse",
      "--mode full --press3 0:JUMP",
      "--mode full --microphone 0:loud",
      "--mode full --press4 0:A --record x.movie",
  };
  for (const char* options : refused) EXPECT_EQ(Run(Reader(), options), 2) << options;
}

}  // namespace

#endif
