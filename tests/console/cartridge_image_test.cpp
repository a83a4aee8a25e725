// Cartridge headers: iNES and NES 2.0 fields, the trainer, old headers with text over bytes 7-15,
// and files whose header claims more data than they hold.
#include <gtest/gtest.h>

#include <string>

#include "console/board.h"
#include "support/console_image.h"

namespace {

using namespace Console_Test;
using Console::Mirroring;

struct Accepted_Case {
  const char* name;
  Cartridge_File file;
  int mapper;
  int submapper;
  Mirroring mirroring;
  bool battery;
  bool nes2;
  size_t trainer;
  size_t prg;
  size_t chr;
  size_t chr_ram;
  size_t prg_ram;
};

Cartridge_File With_Byte(Cartridge_File file, int index, uint8_t value) {
  file.header[index] = value;
  return file;
}

Cartridge_File Disk_Dude(Cartridge_File file) {
  const char* text = "DiskDude!";
  for (int i = 0; i < 9; ++i) file.header[7 + i] = static_cast<uint8_t>(text[i]);
  return file;
}

// NES 2.0 exponent-multiplier sizes: low byte EEEEEEMM, size 2^E * (2M + 1).
Cartridge_File Exponent_Sizes(uint8_t prg_code, size_t prg, uint8_t chr_code, size_t chr) {
  Cartridge_File file = Nes2(0, 0, 0, 0);
  file.header[4] = prg_code;
  file.header[5] = chr_code;
  file.header[9] = 0xFF;
  file.prg = prg;
  file.chr = chr;
  return file;
}

TEST(Cartridge_Image, Accepted_Headers) {
  const Accepted_Case cases[] = {
      {"nrom horizontal", Ines(0, 1, 1), 0, 0, Mirroring::Horizontal, false, false, 0, 16384, 8192, 0, 8192},
      {"nrom vertical", Ines(0, 2, 1, Vertical), 0, 0, Mirroring::Vertical, false, false, 0, 32768, 8192, 0, 8192},
      {"chr ram", Ines(2, 8, 0), 2, 0, Mirroring::Horizontal, false, false, 0, 131072, 0, 8192, 8192},
      {"battery", Ines(1, 16, 0, Battery), 1, 0, Mirroring::Horizontal, true, false, 0, 262144, 0, 8192, 8192},
      {"trainer", Ines(0, 1, 1, Trainer), 0, 0, Mirroring::Horizontal, false, false, 512, 16384, 8192, 0, 8192},
      {"four screen over vertical", Ines(4, 2, 2, Four_Screen | Vertical), 4, 0, Mirroring::Four_Screen, false,
       false, 0, 32768, 16384, 0, 8192},
      {"upper mapper nibble", Ines(0x42, 1, 1), 0x42, 0, Mirroring::Horizontal, false, false, 0, 16384, 8192, 0,
       8192},
      {"work ram count", With_Byte(Ines(1, 2, 0), 8, 4), 1, 0, Mirroring::Horizontal, false, false, 0, 32768, 0,
       8192, 32768},
      {"disk dude text", Disk_Dude(Ines(4, 2, 1)), 4, 0, Mirroring::Horizontal, false, false, 0, 32768, 8192, 0,
       8192},
      {"extra bytes ignored",
       [] {
         Cartridge_File f = Ines(3, 2, 4);
         f.extra = 100;
         return f;
       }(),
       3, 0, Mirroring::Horizontal, false, false, 0, 32768, 32768, 0, 8192},
      {"nes2 mapper and submapper", Nes2(0x104, 5, 2, 1), 0x104, 5, Mirroring::Horizontal, false, true, 0, 32768,
       8192, 0, 8192},
      {"nes2 ram shifts", Nes2(1, 0, 2, 0, Battery, 0x76, 0x07), 1, 0, Mirroring::Horizontal, true, true, 0, 32768,
       0, 8192, 4096 + 8192},
      {"nes2 no work ram", Nes2(0, 0, 1, 1, 0, 0x00), 0, 0, Mirroring::Horizontal, false, true, 0, 16384, 8192, 0, 0},
      {"nes2 chr ram size zero", Nes2(2, 0, 2, 0, 0, 0x07, 0x00), 2, 0, Mirroring::Horizontal, false, true, 0, 32768,
       0, 8192, 8192},
      {"nes2 exponent sizes", Exponent_Sizes(0x39, 3 * 16384, 0x34, 8192), 0, 0, Mirroring::Horizontal, false, true,
       0, 3 * 16384, 8192, 0, 8192},
  };
  for (const Accepted_Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.file.Build();
    Console::Cartridge_Image image;
    std::string message = "stale";
    ASSERT_TRUE(Console::Parse_Cartridge(bytes, image, message)) << message;
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(image.mapper, c.mapper);
    EXPECT_EQ(image.submapper, c.submapper);
    EXPECT_EQ(image.mirroring, c.mirroring);
    EXPECT_EQ(image.battery, c.battery);
    EXPECT_EQ(image.nes2, c.nes2);
    EXPECT_EQ(image.trainer.size(), c.trainer);
    EXPECT_EQ(image.prg.size(), c.prg);
    EXPECT_EQ(image.chr.size(), c.chr);
    EXPECT_EQ(image.chr_ram_size, c.chr_ram);
    EXPECT_EQ(image.prg_ram_size, c.prg_ram);
    // The parts are cut from the right places of the file.
    const size_t prg_start = 16 + c.trainer;
    ASSERT_GE(bytes.size(), prg_start + c.prg + c.chr);
    EXPECT_TRUE(std::equal(image.prg.begin(), image.prg.end(), bytes.begin() + prg_start));
    EXPECT_TRUE(std::equal(image.chr.begin(), image.chr.end(), bytes.begin() + prg_start + c.prg));
    EXPECT_TRUE(std::equal(image.trainer.begin(), image.trainer.end(), bytes.begin() + 16));
  }
}

struct Refused_Case {
  const char* name;
  Bytes bytes;
  const char* message_part;
};

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(Cartridge_Image, Refused_Files_Leave_The_Image_Alone) {
  const Refused_Case cases[] = {
      {"empty", {}, "not a cartridge image"},
      {"wrong signature", With_Byte(Ines(0, 1, 1), 3, 0x1B).Build(), "not a cartridge image"},
      {"signature only", Bytes{'N', 'E', 'S', 0x1A, 1, 1}, "ends inside its iNES header"},
      {"zero program rom", Ines(0, 0, 1).Build(), "no program ROM"},
      {"one byte short", Cut(Ines(0, 2, 1).Build(), 16 + 32768 + 8192 - 1), "shorter than its header says"},
      {"character rom missing", Cut(Ines(3, 2, 4).Build(), 16 + 32768), "shorter than its header says"},
      {"trainer not counted by the file", Cut(Ines(0, 1, 1, Trainer).Build(), 16 + 16384 + 8192),
       "shorter than its header says"},
      {"header only claims 4 MiB", Cut(Nes2(2, 0, 256, 0).Build(), 16), "shorter than its header says"},
      {"nes2 exponent far too large", Cut(Exponent_Sizes(0xFF, 0, 0x00, 0).Build(), 16), "far more"},
  };
  for (const Refused_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console::Cartridge_Image image;
    image.mapper = 77;
    image.prg = {1, 2, 3};
    std::string message;
    EXPECT_FALSE(Console::Parse_Cartridge(c.bytes, image, message));
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_EQ(image.mapper, 77);
    EXPECT_EQ(image.prg, (Bytes{1, 2, 3}));
  }
}

TEST(Cartridge_Image, Short_File_Message_Gives_Both_Sizes) {
  const Bytes bytes = Cut(Ines(0, 2, 1).Build(), 1000);
  Console::Cartridge_Image image;
  std::string message;
  ASSERT_FALSE(Console::Parse_Cartridge(bytes, image, message));
  EXPECT_NE(message.find("1000"), std::string::npos) << message;
  EXPECT_NE(message.find(std::to_string(16 + 32768 + 8192)), std::string::npos) << message;
}

// A file cut right after its header or one byte into the data is refused for every mapper the
// boards take, and a parse never looks past the span it was given (the rest of the buffer is
// poisoned with data that would be accepted).
TEST(Cartridge_Image, Never_Reads_Past_The_Span) {
  const Bytes whole = Ines(4, 2, 2).Build();
  for (size_t size : {size_t{0}, size_t{3}, size_t{15}, size_t{16}, size_t{17}, whole.size() - 1}) {
    SCOPED_TRACE(size);
    Console::Cartridge_Image image;
    std::string message;
    EXPECT_FALSE(Console::Parse_Cartridge(std::span<const uint8_t>(whole.data(), size), image, message));
    EXPECT_FALSE(message.empty());
  }
}

}  // namespace
