// MMC5's use of the picture unit's fetches, driven as the picture unit drives a watching board:
// the scan-line detector, the two character sets with 8 x 16 sprites, extended attributes and the
// vertical split; and the PCM channel's read mode and its interrupt, on the board and in a console.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/board.h"
#include "console/machine.h"
#include "support/console_image.h"

namespace {

using namespace Console_Test;

struct Mmc5 {
  Cartridge_File file = Ines(5, 8, 16);  // 128 KiB program, 128 KiB character ROM
  Bytes bytes = file.Build();
  Console::Cartridge_Image image = Parse(bytes);
  std::unique_ptr<Console::Board> board;
  uint64_t dot = 1000;
  Mmc5() {
    std::string message;
    board = Console::Make_Board(image, message);
    EXPECT_TRUE(board) << message;
  }
  void Write(uint16_t address, uint8_t value) { board->Cpu_Write(address, value, dot / 3); }
  // The end of a line and the start of the next as the picture unit fetches them: two unused
  // name-table reads, then the first fetch of the line at the same address.
  void Line_Start() {
    for (int i = 0; i < 3; ++i) {
      board->Ppu_Address(0x2005, dot);
      board->Ppu_Read(0x2005);
      dot += 2;
    }
  }
  // Fetches two dots apart up to `to`, as rendering makes them (pattern addresses, which the
  // detector ignores).
  void Fetches_To(uint64_t to) {
    while (dot + 2 < to) {
      dot += 2;
      board->Ppu_Address(0x0FF0, dot);
    }
  }
  // A fetch `at` dots into the line (the line's first fetch is at 0).
  uint8_t Fetch(uint16_t address, uint64_t line_start, uint64_t at) {
    Fetches_To(line_start + at);
    dot = line_start + at;
    board->Ppu_Address(address, dot);
    return board->Ppu_Read(address);
  }
  uint8_t Chr(int bank_1k, uint16_t address) const { return image.chr[bank_1k * 1024u + (address & 0x3FF)]; }
};

TEST(Mmc5, TallSpritesFetchFromSetAAndTheBackgroundFromSetB) {
  Mmc5 m;
  m.Write(0x5101, 3);  // 1 KiB banks
  for (int i = 0; i < 8; ++i) m.Write(static_cast<uint16_t>(0x5120 + i), static_cast<uint8_t>(i + 40));
  for (int i = 0; i < 4; ++i) m.Write(static_cast<uint16_t>(0x5128 + i), static_cast<uint8_t>(i + 80));
  m.board->Ppu_Register_Written(0x2000, 0x20);  // 8 x 16 sprites
  ASSERT_TRUE(m.board->Watches_Ppu_Registers());
  m.Line_Start();
  const uint64_t line = m.dot - 2;
  EXPECT_EQ(m.Fetch(0x1010, line, 4), m.Chr(80, 0x1010)) << "background: set B, its registers 0-3 again";
  EXPECT_EQ(m.Fetch(0x0410, line, 12), m.Chr(81, 0x0410));
  EXPECT_EQ(m.Fetch(0x1410, line, 260), m.Chr(45, 0x1410)) << "sprites: set A";
  EXPECT_EQ(m.Fetch(0x0010, line, 318), m.Chr(40, 0x0010));
  EXPECT_EQ(m.Fetch(0x1010, line, 324), m.Chr(80, 0x1010)) << "the next line's first tiles: background";

  // 8 x 8 sprites: the set written last serves every fetch.
  m.board->Ppu_Register_Written(0x2000, 0x00);
  EXPECT_EQ(m.Fetch(0x1410, line, 330), m.Chr(81, 0x1410));
  m.Write(0x5125, 50);
  EXPECT_EQ(m.Fetch(0x1410, line, 332), m.Chr(50, 0x1410));
  EXPECT_EQ(m.Fetch(0x0010, line, 334), m.Chr(40, 0x0010));
}

TEST(Mmc5, ExtendedAttributesGiveEachTileItsBankAndPalette) {
  Mmc5 m;
  m.Write(0x5104, 2);
  m.Write(0x5C05, 0x80 | 3);  // palette 2, 4 KiB bank 3
  m.Write(0x5C06, 0x40 | 1);  // palette 1, 4 KiB bank 1
  m.Write(0x5104, 1);
  m.Line_Start();
  const uint64_t line = m.dot - 2;
  m.Fetch(0x2005, line, 8);
  EXPECT_EQ(m.Fetch(0x23C1, line, 10), 0xAA);
  EXPECT_EQ(m.Fetch(0x0053, line, 12), m.Chr(12, 0x0053));
  EXPECT_EQ(m.Fetch(0x005B, line, 14), m.Chr(12, 0x005B));
  m.Fetch(0x2006, line, 16);
  EXPECT_EQ(m.Fetch(0x23C1, line, 18), 0x55);
  EXPECT_EQ(m.Fetch(0x1053, line, 20), m.Chr(4 + 0, 0x0053)) << "the tile's bank, whatever the table";
}

// Each detected line counts; the interrupt comes at the line $5203 names, with the in-frame flag;
// a pause in the fetches ends the frame and the next detection starts the count again.
TEST(Mmc5, ScanLineCounterRaisesTheInterruptAtItsLine) {
  Mmc5 m;
  m.Write(0x5203, 3);
  m.Write(0x5204, 0x80);
  EXPECT_EQ(m.board->Cpu_Read(0x5204, 0) & 0x40, 0) << "not in frame before any fetch";
  for (int line = 0; line < 3; ++line) {
    m.Line_Start();
    EXPECT_FALSE(m.board->Irq()) << line;
    m.Fetches_To(m.dot + 335);  // the rest of the line's fetches
  }
  m.Line_Start();
  EXPECT_TRUE(m.board->Irq());
  m.board->Run_To_Cycle(m.dot / 3);
  EXPECT_EQ(m.board->Cpu_Peek(0x5204, 0), 0xC0);
  EXPECT_TRUE(m.board->Irq()) << "a look does not acknowledge";
  EXPECT_EQ(m.board->Cpu_Read(0x5204, 0), 0xC0);
  EXPECT_FALSE(m.board->Irq()) << "the read acknowledges";
  EXPECT_EQ(m.board->Cpu_Read(0x5204, 0), 0x40);
  // No fetch for a while: the frame ended.
  m.dot += 3000;
  m.board->Run_To_Cycle(m.dot / 3);
  EXPECT_EQ(m.board->Cpu_Peek(0x5204, 0), 0x00) << "a look sees the frame's end too";
  EXPECT_EQ(m.board->Cpu_Read(0x5204, 0), 0x00);
  m.Line_Start();  // the first line of the next frame is line 0 again
  for (int line = 1; line <= 3; ++line) {
    EXPECT_FALSE(m.board->Irq()) << line;
    m.Fetches_To(m.dot + 335);
    m.Line_Start();
  }
  EXPECT_TRUE(m.board->Irq());
}

// The vertical split ($5200-$5202): the tiles left of (or from) its column come from the extended
// RAM at the split's own rows, moved by its scroll, with their attribute's palette in every
// quadrant and their patterns from its 4 KiB bank at its row within the tile; the line's last two
// fetches are the next line's columns 0 and 1. Extended-RAM modes 2 and 3 have no split.
TEST(Mmc5, VerticalSplitDrawsItsRegionFromTheExtendedRam) {
  Mmc5 m;
  m.Write(0x5105, 0x00);  // every name table the console's first page
  m.board->Ppu_Write(0x2084, 0x99);
  m.Write(0x5200, 0x80 | 4);  // the left side, columns 0-3
  m.Write(0x5201, 16);  // two rows down
  m.Write(0x5202, 5);
  m.Write(static_cast<uint16_t>(0x5C00 + 2 * 32 + 2), 0x77);  // row 2, column 2
  m.Write(static_cast<uint16_t>(0x5C00 + 2 * 32 + 0), 0x31);  // row 2, column 0
  m.Write(0x5FC0, 0x80);  // rows 0-3, columns 0-3: palette 2 at the bottom right (rows 2-3, columns 2-3)
  m.Line_Start();
  uint64_t line = m.dot - 2;
  // Line 0 at the split's line 16: row 2, the tile's line 0.
  EXPECT_EQ(m.Fetch(0x2005, line, 0), 0x77) << "column 2";
  EXPECT_EQ(m.Fetch(0x23C1, line, 2), 0xAA) << "palette 2 in every quadrant";
  EXPECT_EQ(m.Fetch(0x0775, line, 4), m.Chr(5 * 4 + 1, 0x0770)) << "the split's bank and row";
  EXPECT_EQ(m.Fetch(0x1775, line, 6), m.Chr(5 * 4 + 1, 0x0770)) << "whichever table the picture unit names";
  EXPECT_EQ(m.Fetch(0x2084, line, 16), 0x99) << "column 4: the name table";
  EXPECT_EQ(m.Fetch(0x0010, line, 20), m.Chr(7 * 8, 0x0010)) << "and the usual bank (8 KiB register 7)";
  // The next line's first tiles: line 1 at the split's line 17.
  EXPECT_EQ(m.Fetch(0x2010, line, 320), 0x31) << "column 0 of the next line";
  EXPECT_EQ(m.Fetch(0x0313, line, 324), m.Chr(5 * 4 + 0, 0x0311));

  // The right side from column 30, rows 30-31 of the attributes when scrolled to 240-255.
  m.Write(0x5200, 0x80 | 0x40 | 30);
  m.Write(0x5201, 248);
  m.Write(0x5FDE, 0x5A);  // byte 30 * 32 + 30 = 0x3DE: row 30, column 30
  m.Write(0x5FC7, 0x0C);  // attributes at rows 0-3, columns 28-31: palette 3 at the top right
  m.Write(0x5C00 + 30, 0x4B);  // row 0, column 30
  m.Fetches_To(line + 340);
  m.Line_Start();  // line 1 at 249: row 31
  line = m.dot - 2;
  m.Fetches_To(line + 340);
  for (int l = 2; l <= 8; ++l) {  // line 8 at 248 + 8 = 256: round to line 0
    m.Line_Start();
    line = m.dot - 2;
    if (l < 8) m.Fetches_To(line + 340);
  }
  EXPECT_EQ(m.Fetch(0x2004, line, 216), 0x00) << "column 29: the name table";
  EXPECT_EQ(m.Fetch(0x2004, line, 224), 0x4B) << "column 30";
  EXPECT_EQ(m.Fetch(0x23C7, line, 226), 0xFF) << "row 0, column 30: palette 3";
  EXPECT_EQ(m.Fetch(0x0B4C, line, 228), m.Chr(5 * 4 + 2, 0x0B48));

  m.Write(0x5104, 2);
  EXPECT_EQ(m.Fetch(0x2004, line, 232), 0x00) << "no split with the extended RAM as plain RAM";
}

// A split scroll of 240-255 starts in rows 30 and 31 (the attribute bytes read as tiles) and then
// runs from row 0; one below 240 goes round every 240 lines.
TEST(Mmc5, VerticalSplitScrollStartsInTheAttributeRows) {
  struct Case {
    uint8_t scroll;
    int line;
    uint8_t expected;
  };
  const Case cases[] = {
      {240, 0, 0x66}, {240, 7, 0x66}, {240, 8, 0x67}, {240, 15, 0x67}, {240, 16, 0x60}, {240, 32, 0x68},
      {248, 0, 0x67}, {248, 8, 0x60}, {200, 39, 0x6F}, {200, 40, 0x60}, {200, 56, 0x68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scroll) + " at line " + std::to_string(c.line));
    Mmc5 m;
    m.Write(0x5200, 0x80 | 0x40 | 0);  // every column
    m.Write(0x5201, c.scroll);
    m.Write(0x5C02, 0x60);  // row 0, column 2
    m.Write(0x5C42, 0x68);  // row 2
    m.Write(0x5FA2, 0x6F);  // row 29
    m.Write(0x5FC2, 0x66);  // row 30 (30 * 32 + 2)
    m.Write(0x5FE2, 0x67);  // row 31
    for (int l = 0; l < c.line; ++l) {
      m.Line_Start();
      m.Fetches_To(m.dot + 338);
    }
    m.Line_Start();
    const uint64_t line = m.dot - 2;
    EXPECT_EQ(m.Fetch(0x2000, line, 0), c.expected);
  }
}

// PCM read mode ($5010 bit 0): every read of $8000-$BFFF sets the level, a read of 0 leaves it and
// raises the interrupt when $5010 bit 7 allows, which a $5010 read reports and acknowledges; writes
// to $5011 then do nothing. In write mode a write of 0 to $5011 raises it the same way.
TEST(Mmc5, PcmReadModeTakesReadsAndZeroRaisesTheInterrupt) {
  Mmc5 m;
  m.Write(0x5102, 2);
  m.Write(0x5103, 1);
  m.Write(0x5114, 0x00);  // $8000: work RAM bank 0 (mode 3)
  m.Write(0x8000, 0x40);
  m.Write(0x8001, 0x00);
  m.Write(0x5010, 0x81);
  EXPECT_EQ(m.board->Cpu_Read(0x8000, 0), 0x40);
  EXPECT_FALSE(m.board->Irq());
  EXPECT_EQ(m.board->Cpu_Read(0x8001, 0), 0x00);
  EXPECT_TRUE(m.board->Irq());
  EXPECT_EQ(m.board->Cpu_Read(0x5010, 0), 0x81);
  EXPECT_FALSE(m.board->Irq()) << "acknowledged";
  EXPECT_EQ(m.board->Cpu_Read(0x5010, 0), 0x01);
  m.Write(0x5011, 0x00);
  EXPECT_FALSE(m.board->Irq()) << "writes do nothing in read mode";
  m.board->Cpu_Read(0xC000, 0);
  m.board->Cpu_Read(0x8001, 0);
  m.Write(0x5010, 0x01);  // no interrupt
  EXPECT_FALSE(m.board->Irq());
  EXPECT_EQ(m.board->Cpu_Read(0x5010, 0) & 0x80, 0);
  m.Write(0x5010, 0x80);  // write mode
  m.board->Cpu_Read(0x8001, 0);
  EXPECT_FALSE(m.board->Irq()) << "reads do nothing in write mode";
  m.Write(0x5011, 0x00);
  EXPECT_TRUE(m.board->Irq());
  m.Write(0x5011, 0x20);
  EXPECT_FALSE(m.board->Irq()) << "a level other than 0 clears it";
}

// In a console: a program that reads $8000 often enough for the console to keep a copy of the page
// (were the reads without effect), then the 0 at $8001, is interrupted, and its handler's $5010
// read sees the interrupt once.
TEST(Mmc5, PcmReadModeInAConsoleSeesEveryRead) {
  Cartridge_File file = Ines(5, 2, 1);
  Bytes bytes = file.Build();
  const std::vector<uint8_t> code = {
      0xA9, 0x40, 0x8D, 0x17, 0x40,  // no frame-counter interrupts
      0xA9, 0x02, 0x8D, 0x02, 0x51,  // LDA #2, STA $5102
      0xA9, 0x01, 0x8D, 0x03, 0x51,  // LDA #1, STA $5103
      0xA9, 0x00, 0x8D, 0x14, 0x51,  // $8000: work RAM bank 0
      0xA9, 0x40, 0x8D, 0x00, 0x80,  // $8000 = $40
      0xA9, 0x00, 0x8D, 0x01, 0x80,  // $8001 = 0
      0xA9, 0x81, 0x8D, 0x10, 0x50,  // read mode, interrupt on
      0xA2, 0xC8,                    // LDX #200
      0xAD, 0x00, 0x80,              // E025: LDA $8000
      0xCA, 0xD0, 0xFA,              // DEX, BNE E025
      0x58,                          // CLI
      0xAD, 0x01, 0x80,              // LDA $8001
      0x4C, 0x2F, 0xE0,              // E02F: JMP E02F
      0xAD, 0x10, 0x50,              // E032: the handler: LDA $5010
      0x85, 0x00,                    // STA $00
      0xE6, 0x01,                    // INC $01
      0x40,                          // RTI
  };
  std::copy(code.begin(), code.end(), bytes.begin() + 16 + 0x6000);
  const uint8_t vectors[6] = {0x2F, 0xE0, 0x00, 0xE0, 0x32, 0xE0};
  std::copy(vectors, vectors + 6, bytes.begin() + 16 + 0x7FFA);
  std::string message;
  auto machine = Console::Machine::Create(bytes, message);
  ASSERT_TRUE(machine) << message;
  for (int f = 0; f < 3; ++f) machine->Run_Frame();
  EXPECT_EQ(machine->Peek(0x0000), 0x81);
  EXPECT_EQ(machine->Peek(0x0001), 1);
}

// A board state of the console's state version 3 (before the split and the PCM read mode) is read
// as one without them.
TEST(Mmc5, AStateOfVersion3IsRead) {
  Mmc5 m;
  m.Write(0x5200, 0x85);
  m.Write(0x5010, 0x81);
  std::vector<uint8_t> state;
  Console::State_Writer out(state);
  m.board->Save_State(out);
  constexpr size_t Split = 6, Sound = 38, Pcm = 3;  // the fields version 4 added, and the sound's older part
  std::vector<uint8_t> older(state.begin(), state.end() - Pcm);
  older.erase(older.end() - Sound - Split, older.end() - Sound);
  Mmc5 loaded;
  loaded.Write(0x5010, 0x01);
  Console::State_Reader in(older);
  in.Set_Format(3);
  loaded.board->Load_State(in);
  EXPECT_FALSE(in.Failed()) << in.Reason();
  EXPECT_TRUE(in.At_End());
  EXPECT_FALSE(loaded.board->Watches_Rom_Reads()) << "write mode";
  Console::State_Reader newest(state);
  loaded.board->Load_State(newest);
  EXPECT_FALSE(newest.Failed());
  EXPECT_TRUE(loaded.board->Watches_Rom_Reads());
}

}  // namespace
