// The WAV writer: a 16-bit PCM mono file whose header matches what was written, however it ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/wav_writer.h"

namespace {

std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Get_32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t Get_16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::string Temp_Path(const char* name) { return testing::TempDir() + name; }

void Expect_Header(const std::vector<uint8_t>& f, uint32_t rate, uint32_t samples) {
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(Get_32(f, 4), 36 + 2 * samples);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Get_32(f, 16), 16u);
  EXPECT_EQ(Get_16(f, 20), 1);  // PCM
  EXPECT_EQ(Get_16(f, 22), 1);  // mono
  EXPECT_EQ(Get_32(f, 24), rate);
  EXPECT_EQ(Get_32(f, 28), 2 * rate);
  EXPECT_EQ(Get_16(f, 32), 2);
  EXPECT_EQ(Get_16(f, 34), 16);
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(Get_32(f, 40), 2 * samples);
  EXPECT_EQ(f.size(), 44 + 2 * size_t{samples});
}

TEST(WavWriter, HeaderAndSamplesAfterManyWrites) {
  const std::string path = Temp_Path("kestrano_wav_many.wav");
  Console::Wav_Writer wav;
  ASSERT_TRUE(wav.Open(path, 48000));
  std::vector<int16_t> chunk(3000);
  uint32_t written = 0;
  for (int round = 0; round < 40; ++round) {  // more than one internal block per write
    for (size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = static_cast<int16_t>((written + i) * 7 - 32768);
    }
    ASSERT_TRUE(wav.Write(chunk.data(), chunk.size()));
    written += static_cast<uint32_t>(chunk.size());
  }
  EXPECT_EQ(wav.Samples_Written(), written);
  ASSERT_TRUE(wav.Close());
  EXPECT_TRUE(wav.Close()) << "a second close is harmless";
  const std::vector<uint8_t> f = Read_File(path);
  Expect_Header(f, 48000, written);
  for (uint32_t i : {0u, 1u, 2999u, 3000u, written - 1}) {
    EXPECT_EQ(static_cast<int16_t>(Get_16(f, 44 + 2 * i)), static_cast<int16_t>(i * 7 - 32768)) << i;
  }
  std::remove(path.c_str());
}

TEST(WavWriter, EmptyRunAndClosingByDestructor) {
  const std::string empty = Temp_Path("kestrano_wav_empty.wav");
  {
    Console::Wav_Writer wav;
    ASSERT_TRUE(wav.Open(empty, 44100));
  }
  Expect_Header(Read_File(empty), 44100, 0);
  const std::string some = Temp_Path("kestrano_wav_dtor.wav");
  {
    Console::Wav_Writer wav;
    ASSERT_TRUE(wav.Open(some, 48000));
    const int16_t s[3] = {1, -1, 32767};
    wav.Write(s, 3);
  }
  const std::vector<uint8_t> f = Read_File(some);
  Expect_Header(f, 48000, 3);
  EXPECT_EQ(static_cast<int16_t>(Get_16(f, 46)), -1);
  std::remove(empty.c_str());
  std::remove(some.c_str());
}

TEST(WavWriter, UnwritablePathFailsAndWritesNothing) {
  Console::Wav_Writer wav;
  EXPECT_FALSE(wav.Open("/nonexistent-folder/x.wav", 48000));
  EXPECT_FALSE(wav.Is_Open());
  const int16_t s = 0;
  EXPECT_FALSE(wav.Write(&s, 1));
}

}  // namespace
