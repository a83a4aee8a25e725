// The NTSC palette decoded from the signal levels, palette files, and turning pictures into colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "console/palette.h"

namespace Console_Test {
namespace {

using Console::Palette;

int Red(uint32_t c) { return c >> 16; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

TEST(Palette_Ntsc, GreysBlacksAndWhite) {
  const auto& ntsc = Palette::Ntsc();
  EXPECT_EQ(ntsc[0x20], 0xFFFFFFu);
  EXPECT_EQ(ntsc[0x30], 0xFFFFFFu) << "$20 and $30 are the same level";
  EXPECT_EQ(ntsc[0x0D], 0x000000u) << "blacker than black clips to black";
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(ntsc[row * 16 + 0x0E], 0u);
    EXPECT_EQ(ntsc[row * 16 + 0x0F], 0u);
  }
  int previous = -1;
  for (int colour : {0x1D, 0x2D, 0x00, 0x10, 0x3D, 0x20}) {
    uint32_t c = ntsc[colour];
    EXPECT_EQ(Red(c), Green(c)) << colour;
    EXPECT_EQ(Green(c), Blue(c)) << colour;
    EXPECT_GE(Red(c), previous) << "greys in order of their levels";
    previous = Red(c);
  }
}

TEST(Palette_Ntsc, HuesGoRoundTheColourWheel) {
  const auto& ntsc = Palette::Ntsc();
  struct Hue {
    int colour;
    const char* name;
    bool red, green, blue;  // the channels clearly above the others
  };
  const Hue hues[] = {
      {0x12, "blue", false, false, true},   {0x14, "magenta", true, false, true}, {0x16, "red", true, false, false},
      {0x18, "olive", true, true, false},   {0x1A, "green", false, true, false},  {0x1C, "cyan", false, true, true},
  };
  for (const auto& h : hues) {
    uint32_t c = ntsc[h.colour];
    const int values[3] = {Red(c), Green(c), Blue(c)};
    const bool strong[3] = {h.red, h.green, h.blue};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        if (strong[a] && !strong[b]) {
          EXPECT_GT(values[a], values[b] + 40) << h.name << " " << a << " over " << b;
        }
  }
}

TEST(Palette_Ntsc, EmphasisTintsTowardsItsChannelsAndDims) {
  const auto& ntsc = Palette::Ntsc();
  uint32_t plain = ntsc[0x20];
  uint32_t red = ntsc[1 * 64 + 0x20], green = ntsc[2 * 64 + 0x20], blue = ntsc[4 * 64 + 0x20];
  uint32_t all = ntsc[7 * 64 + 0x20];
  EXPECT_GT(Red(red), Green(red) + 20);
  EXPECT_GT(Red(red), Blue(red) + 20);
  EXPECT_GT(Green(green), Red(green) + 20);
  EXPECT_GT(Green(green), Blue(green) + 20);
  EXPECT_GT(Blue(blue), Red(blue) + 20);
  EXPECT_GT(Blue(blue), Green(blue) + 20);
  EXPECT_EQ(Red(all), Green(all));
  EXPECT_EQ(Green(all), Blue(all));
  EXPECT_LT(Red(all), Red(plain));
  EXPECT_EQ(ntsc[7 * 64 + 0x0F], 0u) << "black stays black";
}

std::vector<uint8_t> Ramp(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(Palette_File, SixtyFourColoursWithEmphasisDerived) {
  Palette palette;
  std::string message;
  auto file = Ramp(192);
  file[3 * 0x21] = 200;  // colour $21: 200, 100, 50
  file[3 * 0x21 + 1] = 100;
  file[3 * 0x21 + 2] = 50;
  ASSERT_TRUE(palette.Load(file, message)) << message;
  EXPECT_EQ(palette.Rgb(0x21), 0xC86432u);
  EXPECT_EQ(palette.Rgb(0x3F), static_cast<uint32_t>(file[189] << 16 | file[190] << 8 | file[191]));
  uint32_t red = palette.Rgb(0x21 | 1 << 6);
  EXPECT_EQ(Red(red), 200) << "the emphasised channel keeps its value";
  EXPECT_LT(Green(red), 100);
  EXPECT_LT(Blue(red), 50);
  uint32_t all = palette.Rgb(0x21 | 7 << 6);
  EXPECT_LT(Red(all), 200);
  EXPECT_EQ(palette.Rgb(0x0E | 7 << 6), palette.Rgb(0x0E)) << "the black columns carry no emphasis";
}

TEST(Palette_File, FiveHundredTwelveColoursAsGiven) {
  Palette palette;
  std::string message;
  auto file = Ramp(1536);
  ASSERT_TRUE(palette.Load(file, message)) << message;
  for (int i : {0, 63, 64, 200, 511})
    EXPECT_EQ(palette.Rgb(static_cast<uint16_t>(i)),
              static_cast<uint32_t>(file[3 * i] << 16 | file[3 * i + 1] << 8 | file[3 * i + 2]));
  palette.Use_Ntsc();
  EXPECT_EQ(palette.Rgb(0x20), 0xFFFFFFu);
}

TEST(Palette_File, OtherSizesAreRefusedAndChangeNothing) {
  for (size_t size : {0, 3, 64, 191, 193, 384, 1535, 1537, 4096}) {
    Palette palette;
    std::string message;
    EXPECT_FALSE(palette.Load(Ramp(size), message)) << size;
    EXPECT_NE(message.find(std::to_string(size) + " bytes"), std::string::npos) << message;
    EXPECT_NE(message.find("192"), std::string::npos);
    EXPECT_EQ(palette.Rgb(0x20), 0xFFFFFFu);
  }
}

TEST(Palette_File, FromDisk) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(KESTRANO_TEST_DATA_DIR) / "palette_files";
  fs::create_directories(folder);
  auto write = [&](const char* name, size_t size) {
    auto bytes = Ramp(size);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    return (folder / name).string();
  };
  Palette palette;
  std::string message;
  EXPECT_TRUE(palette.Load_File(write("good.pal", 192), message)) << message;
  EXPECT_EQ(palette.Rgb(0), 0x030A11u);
  EXPECT_FALSE(palette.Load_File(write("big.pal", 100000), message));
  EXPECT_NE(message.find("larger"), std::string::npos) << message;
  EXPECT_FALSE(palette.Load_File((folder / "missing.pal").string(), message));
  EXPECT_NE(message.find("missing.pal"), std::string::npos) << message;
  EXPECT_EQ(palette.Rgb(0), 0x030A11u) << "a refused file leaves the colours";
}

TEST(Palette_Convert, PixelsWithEmphasisBitsBecomeColours) {
  Palette palette;
  const uint16_t picture[] = {0x20, 0x20 | 1 << 6, 0x0F, 0x16 | 7 << 6, 0xFFFF};
  uint32_t out[5];
  palette.Convert(picture, out, 5);
  const auto& ntsc = Palette::Ntsc();
  EXPECT_EQ(out[0], ntsc[0x20]);
  EXPECT_EQ(out[1], ntsc[64 + 0x20]);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(out[3], ntsc[7 * 64 + 0x16]);
  EXPECT_EQ(out[4], ntsc[511]) << "bits above the ninth are ignored";
}

}  // namespace
}  // namespace Console_Test
