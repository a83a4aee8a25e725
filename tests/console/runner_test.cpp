// The headless runner in the full console mode: exit statuses of --until-result, the trace format
// shared with the design's mode, screenshots, refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "console/test_result.h"
#include "console_fixture.h"
#include "support/wav_file.h"

#ifdef KESTRANO_RUN_PATH

namespace {

using Console_Test::Nrom;

class Full_Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrano-console-runner-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Runs the runner; returns its exit status, stdout in out_.
  int Run(const std::string& arguments) {
    const std::string command = std::string("'") + KESTRANO_RUN_PATH + "' " + arguments + " >'" + folder_ +
                                "/out.txt' 2>'" + folder_ + "/err.txt'";
    const int status = std::system(command.c_str());
    out_ = Slurp("out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Slurp(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Cartridge(const std::vector<uint8_t>& file) {
    const std::string path = folder_ + "/game.nes";
    Console_Test::Write_File(path, file);
    return "'" + path + "'";
  }

  std::string folder_;
  std::string out_;
};

// Writes the protocol's signature, the text "bad" and then `code` to $6000.
std::vector<uint8_t> Reporting(int code) {
  return Nrom({0xA9, 0xDE, 0x8D, 0x01, 0x60, 0xA9, 0xB0, 0x8D, 0x02, 0x60, 0xA9, 0x61, 0x8D, 0x03, 0x60,  //
               0xA9, 'b', 0x8D, 0x04, 0x60, 0xA9, 'a', 0x8D, 0x05, 0x60, 0xA9, 'd', 0x8D, 0x06, 0x60,      //
               0xA9, 0x00, 0x8D, 0x07, 0x60, 0xA9, code, 0x8D, 0x00, 0x60, 0x4C, 0x28, 0x80});
}

TEST_F(Full_Runner, Until_Result_Exit_Statuses) {
  EXPECT_EQ(Run("--mode full --until-result --frames 5 " + Cartridge(Reporting(0))), 0);
  EXPECT_EQ(out_, "bad\n");
  EXPECT_EQ(Run("--mode full --until-result --frames 5 " + Cartridge(Reporting(3))), 4);
  EXPECT_NE(out_.find("bad"), std::string::npos);
  // Still running ($80), or no protocol at all: no result.
  EXPECT_EQ(Run("--mode full --until-result --frames 5 " + Cartridge(Reporting(0x80))), 5);
  EXPECT_EQ(Run("--mode full --until-result --frames 5 " + Cartridge(Nrom({0x4C, 0x00, 0x80}))), 5);
}

TEST_F(Full_Runner, Until_Result_Presses_Reset_When_Asked) {
  // First run: signature, text "R", $81. After the reset it finds the "R" and reports 0.
  const auto asks = Nrom({0xAD, 0x04, 0x60, 0xC9, 'R', 0xF0, 0x21,                                       //
                          0xA9, 0xDE, 0x8D, 0x01, 0x60, 0xA9, 0xB0, 0x8D, 0x02, 0x60, 0xA9, 0x61, 0x8D, 0x03,  //
                          0x60, 0xA9, 'R', 0x8D, 0x04, 0x60, 0xA9, 0x00, 0x8D, 0x05, 0x60, 0xA9, 0x81, 0x8D,   //
                          0x00, 0x60, 0x4C, 0x25, 0x80,                                                    //
                          0xA9, 0x00, 0x8D, 0x00, 0x60, 0x4C, 0x2D, 0x80});
  EXPECT_EQ(Run("--mode full --until-result --frames 30 " + Cartridge(asks)), 0);
  EXPECT_EQ(out_, "R\n");
  // Too few frames for the reset delay of about 100 ms: no result.
  EXPECT_EQ(Run("--mode full --until-result --frames 3 " + Cartridge(asks)), 5);
}

TEST_F(Full_Runner, Until_Result_Presses_Reset_Once_Then_Waits_For_The_Status) {
  // Counts its starts in $6010. First start: signature, $81. Second start: leaves the $81 standing
  // for about 33 frames (three passes of 256 x 256 five-cycle loops), then reports 0. A third start
  // (a second press while the status had not changed) reports 1.
  const auto slow = Nrom({0xEE, 0x10, 0x60,                                      // INC $6010
                          0xAD, 0x10, 0x60, 0xC9, 0x01, 0xD0, 0x17,              // LDA $6010, CMP #1, BNE +23
                          0xA9, 0xDE, 0x8D, 0x01, 0x60, 0xA9, 0xB0, 0x8D, 0x02,  // the signature
                          0x60, 0xA9, 0x61, 0x8D, 0x03, 0x60,                    //
                          0xA9, 0x81, 0x8D, 0x00, 0x60, 0x4C, 0x1E, 0x80,        // $81, spin
                          0xC9, 0x02, 0xD0, 0x16,                                // CMP #2, BNE fail
                          0xA9, 0x03, 0x85, 0x00,                                // three passes in $00
                          0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xFA, 0xC6, 0x00, 0xD0, 0xF6,
                          0xA9, 0x00, 0x8D, 0x00, 0x60, 0x4C, 0x38, 0x80,        // result 0, spin
                          0xA9, 0x01, 0x8D, 0x00, 0x60, 0x4C, 0x40, 0x80});      // fail: result 1, spin
  EXPECT_EQ(Run("--mode full --until-result --frames 80 " + Cartridge(slow)), 0) << out_;
}

TEST_F(Full_Runner, Warm_Up_Option) {
  const std::string spin = Cartridge(Nrom({0x4C, 0x00, 0x80}));
  EXPECT_EQ(Run("--mode full --warmup on --frames 2 " + spin), 0);
  EXPECT_EQ(Run("--mode full --warmup off --frames 2 " + spin), 0);
  EXPECT_EQ(Run("--mode full --warmup yes " + spin), 2);
  EXPECT_EQ(Run("--warmup on " + spin), 2) << "the design's mode has no such setting";
}

TEST_F(Full_Runner, Mmc3_Interrupt_Revision_For_Ines_Files) {
  const std::string roms = std::string(KESTRANO_CONSOLE_ROM_DIR) + "/";
  const std::string ines = "'" + roms + "mmc3_irq.nes'";          // expects the common revision
  const std::string nes2 = "'" + roms + "mmc3_old_irq.nes'";      // NES 2.0 submapper 4
  EXPECT_EQ(Run("--mode full --until-result --frames 30 " + ines), 0) << out_;
  EXPECT_EQ(Run("--mode full --until-result --frames 30 --mmc3irq new " + ines), 0) << out_;
  EXPECT_EQ(Run("--mode full --until-result --frames 30 --mmc3irq old " + ines), 4) << out_;
  EXPECT_NE(out_.find("latch 0, two clocks: interrupts 01"), std::string::npos) << out_;
  EXPECT_EQ(Run("--mode full --until-result --frames 30 --mmc3irq new " + nes2), 0) << "the header decides";
  EXPECT_EQ(Run("--mode full --mmc3irq older " + ines), 2);
  EXPECT_EQ(Run("--mmc3irq old " + ines), 2);
}

TEST_F(Full_Runner, Test_Cartridge_Passes) {
  EXPECT_EQ(Run("--mode full --until-result --frames 30 '" + std::string(KESTRANO_CONSOLE_ROM_DIR) +
                "/cpu_instructions.nes'"),
            0);
  EXPECT_EQ(out_, "instructions passed\n");
}

TEST_F(Full_Runner, Trace_Has_The_Design_Modes_Format) {
  const std::string game = Cartridge(Nrom({0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x4C, 0x00, 0x80}));
  const std::regex line("[0-9A-F]{4}  A:[0-9A-F]{2} X:[0-9A-F]{2} Y:[0-9A-F]{2} P:[0-9A-F]{2} SP:[0-9A-F]{2} CYC:[0-9]+");
  for (const char* mode : {"design", "full"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Run(std::string("--mode ") + mode + " --frames 1 --trace '" + folder_ + "/trace.txt' " + game), 0);
    std::istringstream trace(Slurp("trace.txt"));
    std::string text;
    int lines = 0;
    while (std::getline(trace, text)) {
      ASSERT_TRUE(std::regex_match(text, line)) << text;
      if (lines < 2) {
        EXPECT_EQ(text.substr(0, 4), lines == 0 ? "8000" : "8002");
      }
      ++lines;
    }
    EXPECT_GT(lines, 100);
  }
  // In the full console the cycle count is the processor's since power-on: after the 7 cycles of
  // the reset sequence, LDX # takes 2.
  Run("--mode full --frames 1 --trace '" + folder_ + "/trace.txt' " + game);
  const std::string trace = Slurp("trace.txt");
  EXPECT_EQ(trace.substr(0, trace.find('\n', trace.find('\n') + 1) + 1),
            "8000  A:00 X:00 Y:00 P:24 SP:FD CYC:7\n8002  A:00 X:05 Y:00 P:24 SP:FD CYC:9\n");
}

TEST_F(Full_Runner, Screenshot_Is_The_Whole_Picture) {
  ASSERT_EQ(Run("--mode full --frames 2 --screenshot '" + folder_ + "/shot.png' " +
                Cartridge(Nrom({0x4C, 0x00, 0x80}))),
            0);
  const std::string png = Slurp("shot.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
           static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 256);
  EXPECT_EQ(be32(20), 240);
}

TEST_F(Full_Runner, Crop_Leaves_The_Edges_Out_Of_The_Screenshot) {
  const std::string spin = Cartridge(Nrom({0x4C, 0x00, 0x80}));
  ASSERT_EQ(Run("--mode full --frames 2 --crop 8,8,3,5 --screenshot '" + folder_ + "/crop.png' " + spin), 0);
  const std::string png = Slurp("crop.png");
  ASSERT_GE(png.size(), 24u);
  auto be32 = [&](size_t at) {
    return static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
           static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 256 - 3 - 5);
  EXPECT_EQ(be32(20), 240 - 8 - 8);
  for (const char* refused : {"8,8", "8,8,0,33", "-1,0,0,0", "x"})
    EXPECT_EQ(Run(std::string("--mode full --frames 1 --crop ") + refused + " " + spin), 2) << refused;
}

// --filter: the screenshot as the window's filter shows it; without it the raw screen. The program
// spins with rendering off, so the picture is its backdrop: the NTSC decoding of a solid picture is
// the palette's colour everywhere, two columns a pixel.
TEST_F(Full_Runner, Filter_Makes_The_Screenshot_As_The_Window_Shows_It) {
  const std::string spin = Cartridge(Nrom({0x4C, 0x00, 0x80}));
  auto read = [&](const std::string& name, png_image& image) {
    image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, (folder_ + "/" + name).c_str())) return pixels;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
  };
  ASSERT_EQ(Run("--mode full --frames 3 --screenshot '" + folder_ + "/raw.png' " + spin), 0);
  ASSERT_EQ(Run("--mode full --frames 3 --filter none --screenshot '" + folder_ + "/none.png' " + spin), 0);
  ASSERT_EQ(Run("--mode full --frames 3 --filter ntsc --screenshot '" + folder_ + "/ntsc.png' " + spin), 0);
  ASSERT_EQ(Run("--mode full --frames 3 --filter scanlines --crop 8,8,0,0 --screenshot '" + folder_ + "/lines.png' " +
                spin),
            0);
  png_image raw_image, none_image, ntsc_image, lines_image;
  const std::vector<uint32_t> raw = read("raw.png", raw_image), none = read("none.png", none_image);
  const std::vector<uint32_t> ntsc = read("ntsc.png", ntsc_image), lines = read("lines.png", lines_image);
  ASSERT_EQ(raw_image.width, 256u);
  ASSERT_EQ(raw_image.height, 240u);
  EXPECT_EQ(none, raw);
  ASSERT_EQ(ntsc_image.width, 512u);
  ASSERT_EQ(ntsc_image.height, 240u);
  for (size_t y = 0; y < 240; y += 7)
    for (size_t x = 0; x < 512; x += 5) {
      const uint32_t a = ntsc[y * 512 + x], b = raw[y * 256 + x / 2];
      for (int shift : {0, 8, 16}) EXPECT_LE(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)), 1);
    }
  ASSERT_EQ(lines_image.width, 512u);
  ASSERT_EQ(lines_image.height, 2u * 224);
  EXPECT_EQ(lines[0], raw[8 * 256]);
  EXPECT_EQ(lines[512] & 0xFFFFFFu, (raw[8 * 256] >> 1) & 0x7F7F7Fu);
  EXPECT_EQ(Run("--filter ntsc --frames 1 " + spin), 2) << "the design's mode has no picture unit pixels";
  EXPECT_EQ(Run("--mode full --filter blur --frames 1 " + spin), 2);
}

TEST_F(Full_Runner, Refusals_And_Jams) {
  const std::string spin = Cartridge(Nrom({0x4C, 0x00, 0x80}));
  EXPECT_EQ(Run("--mode full --core orbel " + spin), 2);
  EXPECT_EQ(Run("--mode full --load-state x.state " + spin), 2);
  EXPECT_EQ(Run("--until-result " + spin), 2);
  EXPECT_EQ(Run("--mode fast " + spin), 2);
  auto other_board = Nrom({0x4C, 0x00, 0x80});
  other_board[6] = 0x30;  // mapper 99
  other_board[7] = 0x60;
  EXPECT_EQ(Run("--mode full " + Cartridge(other_board)), 2);
  EXPECT_NE(Slurp("err.txt").find("99"), std::string::npos) << Slurp("err.txt");
  EXPECT_EQ(Run("--mode full --frames 3 " + Cartridge(Nrom({0xEA, 0x12}))), 3);
  EXPECT_NE(Slurp("err.txt").find("$8001"), std::string::npos) << Slurp("err.txt");
}

// --region: the header's timing by default, or the one named; 60 frames of sound last as long as
// that timing's 60 frames (one second at 60.0988 frames a second, 1.2 s at 50.007).
TEST_F(Full_Runner, Region_Sets_The_Frame_Rate) {
  auto pal_header = Nrom({0x4C, 0x00, 0x80});
  pal_header[7] = 0x08;   // NES 2.0
  pal_header[12] = 0x01;  // PAL
  const std::string ntsc_game = Cartridge(Nrom({0x4C, 0x00, 0x80}));
  struct Case {
    const char* arguments;
    bool pal_file;
    double seconds;
  };
  const Case cases[] = {
      {"", false, 60 / 60.0988},          {"--region auto", false, 60 / 60.0988},
      {"--region pal", false, 60 / 50.007}, {"--region dendy", false, 60 / 50.007},
      {"", true, 60 / 50.007},            {"--region ntsc", true, 60 / 60.0988},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + (c.pal_file ? " PAL header" : ""));
    const std::string game = c.pal_file ? Cartridge(pal_header) : ntsc_game;
    ASSERT_EQ(Run(std::string("--mode full --frames 60 --wav '") + folder_ + "/out.wav' " + c.arguments + " " + game), 0);
    const Test_Support::Wav_File wav = Test_Support::Read_Wav(folder_ + "/out.wav");
    ASSERT_TRUE(wav.Valid);
    // The first frame ends at the picture's end, a vertical blank before a whole frame.
    EXPECT_NEAR(static_cast<double>(wav.Samples.size()), 48000 * c.seconds, 250);
  }
  EXPECT_EQ(Run("--mode full --region secam " + ntsc_game), 2);
  EXPECT_EQ(Run("--region pal " + ntsc_game), 2);
}

}  // namespace

#endif

namespace {

TEST(Reset_Request, Pressed_Once_Seven_Frames_After_The_Request_Until_The_Status_Changes) {
  using State = Console::Test_Result::State;
  Console::Reset_Request request;
  auto press = [&](State state) {
    Console::Test_Result result;
    result.state = state;
    return request.Press_Now(result);
  };
  for (int frame = 1; frame <= 6; ++frame) EXPECT_FALSE(press(State::Needs_Reset)) << frame;
  EXPECT_TRUE(press(State::Needs_Reset));
  for (int frame = 0; frame < 100; ++frame) ASSERT_FALSE(press(State::Needs_Reset)) << "pressed again";
  EXPECT_FALSE(press(State::Running));
  for (int frame = 1; frame <= 6; ++frame) EXPECT_FALSE(press(State::Needs_Reset)) << frame;
  EXPECT_TRUE(press(State::Needs_Reset)) << "a new request after the status changed";
  EXPECT_FALSE(press(State::None));
  EXPECT_FALSE(press(State::Needs_Reset)) << "the wait starts over";
}

}  // namespace
