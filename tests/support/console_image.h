#pragma once
// Cartridge files for the full console, built in memory: a header with the fields set by name and
// data bytes that differ from bank to bank, so a read through the wrong bank shows.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/board.h"

namespace Console_Test {

using Bytes = std::vector<uint8_t>;

// Differs between neighbouring bytes and between any two 1 KiB banks of up to 512 KiB.
inline uint8_t Pattern(size_t offset) {
  return static_cast<uint8_t>(offset * 7 + (offset >> 10) * 13 + (offset >> 18) * 101);
}

struct Cartridge_File {
  std::array<uint8_t, 16> header{'N', 'E', 'S', 0x1A};
  size_t trainer = 0;
  size_t prg = 0;
  size_t chr = 0;
  size_t extra = 0;  // bytes after the character ROM

  // The trainer, program and character bytes each follow Pattern with a salt of their own.
  Bytes Build() const {
    Bytes bytes(header.begin(), header.end());
    for (size_t i = 0; i < trainer; ++i) bytes.push_back(static_cast<uint8_t>(Pattern(i) ^ 0x5A));
    for (size_t i = 0; i < prg; ++i) bytes.push_back(Pattern(i));
    for (size_t i = 0; i < chr; ++i) bytes.push_back(static_cast<uint8_t>(Pattern(i) ^ 0xA5));
    bytes.insert(bytes.end(), extra, 0xEE);
    return bytes;
  }
};

// Header byte 6 flags.
constexpr uint8_t Vertical = 0x01;
constexpr uint8_t Battery = 0x02;
constexpr uint8_t Trainer = 0x04;
constexpr uint8_t Four_Screen = 0x08;

inline Cartridge_File Ines(int mapper, int prg_16k, int chr_8k, uint8_t flags_6 = 0) {
  Cartridge_File file;
  file.header[4] = static_cast<uint8_t>(prg_16k);
  file.header[5] = static_cast<uint8_t>(chr_8k);
  file.header[6] = static_cast<uint8_t>(flags_6 | (mapper & 0x0F) << 4);
  file.header[7] = static_cast<uint8_t>(mapper & 0xF0);
  file.trainer = (flags_6 & Trainer) ? 512 : 0;
  file.prg = prg_16k * size_t{16384};
  file.chr = chr_8k * size_t{8192};
  return file;
}

// A NES 2.0 header with sizes in units; byte 10 (work RAM shifts) and 11 (character RAM shifts).
inline Cartridge_File Nes2(int mapper, int submapper, int prg_16k, int chr_8k, uint8_t flags_6 = 0,
                           uint8_t ram_shifts = 0x07, uint8_t chr_ram_shifts = 0) {
  Cartridge_File file = Ines(mapper & 0xFF, prg_16k & 0xFF, chr_8k & 0xFF, flags_6);
  file.header[7] |= 0x08;
  file.header[8] = static_cast<uint8_t>((mapper >> 8 & 0x0F) | submapper << 4);
  file.header[9] = static_cast<uint8_t>((prg_16k >> 8 & 0x0F) | (chr_8k >> 8 & 0x0F) << 4);
  file.header[10] = ram_shifts;
  file.header[11] = chr_ram_shifts;
  file.prg = prg_16k * size_t{16384};
  file.chr = chr_8k * size_t{8192};
  return file;
}

inline Console::Cartridge_Image Parse(const Bytes& bytes) {
  Console::Cartridge_Image image;
  std::string message;
  EXPECT_TRUE(Console::Parse_Cartridge(bytes, image, message)) << message;
  return image;
}

// A parsed image and the board made for it.
struct Plugged {
  Console::Cartridge_Image image;
  std::unique_ptr<Console::Board> board;
  uint64_t cycle = 1000;

  explicit Plugged(const Cartridge_File& file) : image(Parse(file.Build())) {
    std::string message;
    board = Console::Make_Board(image, message);
    EXPECT_NE(board, nullptr) << message;
  }

  // A processor write a few cycles after the last one, so no board takes it for the second
  // write of a read-modify-write instruction.
  void Write(uint16_t address, uint8_t value) {
    cycle += 4;
    board->Cpu_Write(address, value, cycle);
  }
  uint8_t Read(uint16_t address, uint8_t open_bus = 0x5C) { return board->Cpu_Read(address, open_bus); }

  // MMC1's serial port: five writes, lowest bit first.
  void Mmc1_Write(uint16_t address, uint8_t value) {
    for (int bit = 0; bit < 5; ++bit) Write(address, static_cast<uint8_t>(value >> bit & 1));
  }
};

}  // namespace Console_Test
