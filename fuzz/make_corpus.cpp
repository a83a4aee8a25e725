// Writes the seed corpus of the fuzz targets: a few small valid inputs of our own.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write_Text(const fs::path& path, const std::string& text) { Write(path, Bytes(text.begin(), text.end())); }

// An iNES image whose program is placed at the start of the last bank and whose
// vectors all point there. The last header byte, which the reader ignores, holds
// the video options fuzz_ines runs it with.
Bytes Image(uint8_t prg_banks, uint8_t chr_banks, uint8_t flags6, uint8_t flags7, const Bytes& program,
            uint8_t options = 0)
{
    Bytes image = {'N', 'E', 'S', 0x1A, prg_banks, chr_banks, flags6, flags7, 0, 0, 0, 0, 0, 0, 0, options};
    size_t prg = prg_banks * 16384u;
    size_t start = image.size();
    image.resize(start + prg + chr_banks * 8192u, 0);
    if (prg >= 16384) {
        size_t bank = start + prg - 16384;
        for (size_t i = 0; i < program.size(); ++i) image[bank + i] = program[i];
        for (size_t v = 0; v < 3; ++v) {  // NMI, reset, BRK all at $C000
            image[start + prg - 6 + 2 * v] = 0x00;
            image[start + prg - 5 + 2 * v] = 0xC0;
        }
    }
    for (size_t i = 0; i < chr_banks * 8192u; ++i) image[start + prg + i] = static_cast<uint8_t>(i * 7);
    return image;
}

// Operations of fuzz_boards, four bytes each: kind, address low, address high, value.
enum Board_Op : uint8_t {
    Op_Write, Op_Write_Next, Op_Read, Op_Ppu_Address, Op_Ppu_Write, Op_Ppu_Read, Op_Round_Trip, Op_Foreign, Op_Reset,
    Op_Ppu_Fetch, Op_Run_Cycles, Op_Take
};

void Op(Bytes& ops, Board_Op kind, uint16_t address, uint8_t value)
{
    ops.insert(ops.end(), {kind, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), value});
}

// A small image of a board: header, program and character ROM, then the operations.
Bytes Board_Image(int mapper, uint8_t prg_banks, uint8_t chr_banks, uint8_t flags6, const Bytes& ops)
{
    Bytes image = Image(prg_banks, chr_banks, static_cast<uint8_t>(flags6 | (mapper & 15) << 4),
                        static_cast<uint8_t>(mapper & 0xF0), {0x4C, 0x00, 0xC0});
    image.insert(image.end(), ops.begin(), ops.end());
    return image;
}

// The fetches of one rendered line as address reports: background at $0000, sprites at $1000.
void Line_Fetches(Bytes& ops)
{
    for (int tile = 0; tile < 34; ++tile) {
        Op(ops, Op_Ppu_Address, 0x2000, tile == 0 ? 5 : 2);
        Op(ops, Op_Ppu_Address, 0x0010, 4);
    }
    for (int sprite = 0; sprite < 8; ++sprite) {
        Op(ops, Op_Ppu_Address, 0x2000, 4);
        Op(ops, Op_Ppu_Address, 0x1FF0, 4);
    }
}

void Board_Seeds(const fs::path& folder)
{
    Bytes common;
    Op(common, Op_Write, 0x6000, 0x80);
    Op(common, Op_Read, 0x6000, 0);
    Op(common, Op_Ppu_Write, 0x2005, 0x11);
    Op(common, Op_Ppu_Write, 0x0005, 0x22);
    Op(common, Op_Ppu_Read, 0x2C05, 0);
    Op(common, Op_Round_Trip, 0, 0);

    Write(folder / "nrom.nes", Board_Image(0, 1, 1, 0x02, common));

    Bytes mmc1 = common;
    for (uint16_t reg : {0x8000, 0xA000, 0xC000, 0xE000})
        for (int bit = 0; bit < 5; ++bit) Op(mmc1, Op_Write, reg, static_cast<uint8_t>((0x1D >> bit) & 1));
    Op(mmc1, Op_Write, 0x8000, 0x80);
    Op(mmc1, Op_Write_Next, 0x8000, 0x01);
    Op(mmc1, Op_Read, 0x8000, 0);
    Op(mmc1, Op_Read, 0xC000, 0);
    Write(folder / "mmc1.nes", Board_Image(1, 1, 0, 0x02, mmc1));

    Bytes uxrom = common;
    Op(uxrom, Op_Write, 0x8000, 1);
    Op(uxrom, Op_Read, 0x8000, 0);
    Write(folder / "uxrom.nes", Board_Image(2, 1, 0, 0x01, uxrom));

    Bytes cnrom = common;
    Op(cnrom, Op_Write, 0x8000, 1);
    Op(cnrom, Op_Ppu_Read, 0x0000, 0);
    Write(folder / "cnrom.nes", Board_Image(3, 1, 1, 0x00, cnrom));

    Bytes mmc3 = common;
    for (uint8_t reg = 0; reg < 8; ++reg) {
        Op(mmc3, Op_Write, 0x8000, static_cast<uint8_t>(reg | 0x40));
        Op(mmc3, Op_Write, 0x8001, static_cast<uint8_t>(reg * 3 + 1));
    }
    Op(mmc3, Op_Write, 0xA000, 1);
    Op(mmc3, Op_Write, 0xA001, 0xC0);
    Op(mmc3, Op_Write, 0xC000, 2);
    Op(mmc3, Op_Write, 0xC001, 0);
    Op(mmc3, Op_Write, 0xE001, 0);
    for (int line = 0; line < 4; ++line) Line_Fetches(mmc3);
    Op(mmc3, Op_Round_Trip, 0, 0);
    Op(mmc3, Op_Write, 0xE000, 0);
    Write(folder / "mmc3.nes", Board_Image(4, 1, 1, 0x08, mmc3));

    Bytes axrom = common;
    Op(axrom, Op_Write, 0x8000, 0x11);
    Op(axrom, Op_Ppu_Write, 0x2400, 0x33);
    Op(axrom, Op_Reset, 0, 0);
    Write(folder / "axrom.nes", Board_Image(7, 1, 0, 0x00, axrom));

    // FME-7 / 5B: banks, the timer, then a tone on each square, noise and the envelope.
    Bytes fme7 = common;
    for (uint8_t command = 0; command < 13; ++command) {
        Op(fme7, Op_Write, 0x8000, command);
        Op(fme7, Op_Write, 0xA000, static_cast<uint8_t>(command * 5 + 1));
    }
    for (auto [command, value] : std::initializer_list<std::pair<uint8_t, uint8_t>>{{8, 0xC0}, {14, 0x40}, {15, 0x00}, {13, 0x81}}) {
        Op(fme7, Op_Write, 0x8000, command);
        Op(fme7, Op_Write, 0xA000, value);
    }
    for (auto [reg, value] : std::initializer_list<std::pair<uint8_t, uint8_t>>{
             {0, 0x40}, {1, 0}, {2, 0x80}, {3, 0}, {4, 0x20}, {5, 1}, {6, 3}, {7, 0x30},
             {8, 0x0F}, {9, 0x1A}, {10, 0x10}, {11, 0x10}, {12, 0}, {13, 0x0E}}) {
        Op(fme7, Op_Write, 0xC000, reg);
        Op(fme7, Op_Write, 0xE000, value);
    }
    Op(fme7, Op_Run_Cycles, 0x0040, 200);
    Op(fme7, Op_Take, 0, 0);
    Op(fme7, Op_Round_Trip, 0, 0);
    Op(fme7, Op_Run_Cycles, 0x00FF, 255);
    Write(folder / "fme7.nes", Board_Image(69, 4, 2, 0x02, fme7));

    // VRC6 (both wirings): banks, mirroring, the timer in both modes, both pulses and the sawtooth.
    for (int mapper : {24, 26}) {
        Bytes vrc6 = common;
        for (auto [address, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
                 {0x8000, 1}, {0xC000, 3}, {0xB003, 0xA4}, {0xD000, 1}, {0xD001, 2}, {0xD002, 3}, {0xD003, 4},
                 {0xE000, 5}, {0xE001, 6}, {0xE002, 7}, {0xE003, 8}, {0x9000, 0x7F}, {0x9001, 0x40}, {0x9002, 0x80},
                 {0xA000, 0x3A}, {0xA001, 0x80}, {0xA002, 0x81}, {0xB000, 0x2A}, {0xB001, 0x20}, {0xB002, 0x80},
                 {0xF000, 0xF0}, {0xF001, 0x03}})
            Op(vrc6, Op_Write, address, value);
        Op(vrc6, Op_Run_Cycles, 0x0040, 200);
        Op(vrc6, Op_Write, 0xF002, 0);
        Op(vrc6, Op_Write, 0xF001, 0x07);
        Op(vrc6, Op_Write, 0x9003, 0x02);
        Op(vrc6, Op_Run_Cycles, 0x0010, 100);
        Op(vrc6, Op_Take, 0, 0);
        Op(vrc6, Op_Round_Trip, 0, 0);
        Write(folder / ("vrc6_" + std::to_string(mapper) + ".nes"), Board_Image(mapper, 4, 2, 0x02, vrc6));
    }

    // Namco 163: banks, name tables from both memories, the internal RAM, a wave on two channels.
    Bytes n163 = common;
    for (auto [address, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x8000, 1}, {0x8800, 0xE0}, {0xB800, 0xE1}, {0xC000, 0xE0}, {0xC800, 3}, {0xD000, 0xE1}, {0xD800, 0xE1},
             {0xE000, 2}, {0xE800, 0x43}, {0xF000, 4}, {0xF800, 0x80}})
        Op(n163, Op_Write, address, value);
    for (int i = 0; i < 16; ++i) Op(n163, Op_Write, 0x4800, static_cast<uint8_t>(i * 0x11));
    Op(n163, Op_Write, 0xF800, 0xF8);
    for (uint8_t byte : {0x00, 0, 0x20, 0, 0xE0, 0, 0, 0x1F}) Op(n163, Op_Write, 0x4800, byte);
    Op(n163, Op_Write, 0x5000, 0xF0);
    Op(n163, Op_Write, 0x5800, 0xFF);
    Op(n163, Op_Run_Cycles, 0x0040, 200);
    Op(n163, Op_Read, 0x5000, 0);
    Op(n163, Op_Read, 0x4800, 0);
    Op(n163, Op_Ppu_Read, 0x0400, 0);
    Op(n163, Op_Ppu_Write, 0x2C00, 0x12);
    Op(n163, Op_Take, 0, 0);
    Op(n163, Op_Round_Trip, 0, 0);
    Write(folder / "namco163.nes", Board_Image(19, 4, 2, 0x02, n163));

    // MMC5: every program and character mode, RAM in a window, the extended RAM's modes, fill, the
    // multiplier, a rendered line or two with the scan-line interrupt, and both pulses and PCM.
    Bytes mmc5 = common;
    for (auto [address, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x5102, 2}, {0x5103, 1}, {0x5100, 1}, {0x5115, 0x03}, {0x5100, 2}, {0x5116, 0x85}, {0x5100, 3},
             {0x5114, 0x01}, {0x8010, 0x42}, {0x5101, 3}, {0x5120, 5}, {0x5128, 6}, {0x5130, 1}, {0x5127, 7},
             {0x5101, 1}, {0x5104, 1}, {0x5C00, 0xC3}, {0x5105, 0xE4}, {0x5106, 0x21}, {0x5107, 3},
             {0x5205, 0x12}, {0x5206, 0x34}, {0x5203, 2}, {0x5204, 0x80}, {0x5015, 3}, {0x5000, 0x9F},
             {0x5002, 0x40}, {0x5003, 0x08}, {0x5004, 0x5A}, {0x5006, 0x04}, {0x5007, 0x10}, {0x5011, 0x80}})
        Op(mmc5, Op_Write, address, value);
    for (int line = 0; line < 4; ++line) {
        Line_Fetches(mmc5);
        Op(mmc5, Op_Ppu_Address, 0x2005, 4);
        Op(mmc5, Op_Ppu_Address, 0x2005, 2);
        Op(mmc5, Op_Ppu_Address, 0x2005, 3);
    }
    Op(mmc5, Op_Read, 0x5204, 0);
    Op(mmc5, Op_Read, 0x5205, 0);
    Op(mmc5, Op_Read, 0x5C00, 0);
    Op(mmc5, Op_Run_Cycles, 0x0040, 200);
    Op(mmc5, Op_Take, 0, 0);
    Op(mmc5, Op_Round_Trip, 0, 0);
    Write(folder / "mmc5.nes", Board_Image(5, 4, 2, 0x02, mmc5));

    // VRC7: banks through both register lines, mirroring with the work RAM on, the sound ports and
    // the timer in both modes.
    Bytes vrc7 = common;
    for (auto [address, value] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0x8000, 1}, {0x8010, 2}, {0x8008, 3}, {0x9000, 4}, {0x9010, 0x10}, {0x9030, 0x20}, {0xA000, 1},
             {0xA010, 2}, {0xB000, 3}, {0xB008, 4}, {0xC000, 5}, {0xC010, 6}, {0xD000, 7}, {0xD008, 8},
             {0xE000, 0x82}, {0xE010, 0xF0}, {0xF000, 0x03}})
        Op(vrc7, Op_Write, address, value);
    Op(vrc7, Op_Run_Cycles, 0x0040, 200);
    Op(vrc7, Op_Write, 0xF010, 0);
    Op(vrc7, Op_Write, 0xF000, 0x07);
    Op(vrc7, Op_Run_Cycles, 0x0010, 100);
    Op(vrc7, Op_Read, 0x6000, 0);
    Op(vrc7, Op_Round_Trip, 0, 0);
    Write(folder / "vrc7.nes", Board_Image(85, 4, 2, 0x02, vrc7));
    Write(folder / "mapper_5.nes", Board_Image(5, 1, 0, 0x00, {}));

    // The later boards: register writes over the whole cartridge space, the fetches of tiles $FD
    // and $FE, and the VRC4 counter running.
    Bytes later = common;
    for (uint32_t address = 0x4100; address <= 0xFFFF; address += 0x0F13)
        Op(later, Op_Write, static_cast<uint16_t>(address), static_cast<uint8_t>(address >> 5));
    for (uint16_t address : {0x0FD8, 0x0FE8, 0x1FDA, 0x1FEF}) Op(later, Op_Ppu_Fetch, address, 0);
    Op(later, Op_Write, 0xF000, 0x0E);
    Op(later, Op_Write, 0xF002, 0x0F);
    Op(later, Op_Write, 0xF004, 0x07);
    for (int i = 0; i < 8; ++i) Op(later, Op_Run_Cycles, 0x0040, 0x20);
    Op(later, Op_Round_Trip, 0, 0);
    for (int mapper : {9, 10, 11, 13, 21, 22, 23, 25, 28, 30, 34, 66, 71, 79, 111, 118, 119, 180, 185, 206, 210, 232})
        Write(folder / ("mapper_" + std::to_string(mapper) + ".nes"), Board_Image(mapper, 2, mapper == 13 || mapper == 28 || mapper == 30 || mapper == 111 ? 0 : 2, 0x02, later));
}

// Operations of fuzz_apu, three bytes each: kind, two arguments (see fuzz_apu.cpp for the kinds).
enum Apu_Op : uint8_t { Apu_Write, Apu_Run, Apu_Read_Status, Apu_Take, Apu_Round_Trip = 9, Apu_Load_Foreign_State };

void Apu_Seeds(const fs::path& folder)
{
    const auto op = [](Bytes& ops, Apu_Op kind, uint8_t a, uint8_t b) { ops.insert(ops.end(), {kind, a, b}); };
    Bytes tones;
    for (const auto& [reg, value] : std::initializer_list<std::pair<uint8_t, uint8_t>>{
             {0x15, 0x1F}, {0x00, 0xBF}, {0x02, 0xFD}, {0x03, 0x08}, {0x04, 0x5F}, {0x05, 0x8A}, {0x06, 0x20},
             {0x07, 0x08}, {0x08, 0x85}, {0x0A, 0x40}, {0x0B, 0x08}, {0x0C, 0x3F}, {0x0E, 0x84}, {0x0F, 0x08}})
        op(tones, Apu_Write, reg, value);
    op(tones, Apu_Run, 0x80, 0x00);
    op(tones, Apu_Take, 0xFF, 0);
    op(tones, Apu_Write, 0x17, 0x80);
    op(tones, Apu_Run, 0x40, 0x00);
    op(tones, Apu_Round_Trip, 0, 0);
    op(tones, Apu_Read_Status, 0xFF, 0);
    Write(folder / "tones", tones);

    Bytes dmc;
    for (const auto& [reg, value] :
         std::initializer_list<std::pair<uint8_t, uint8_t>>{{0x10, 0x8F}, {0x12, 0xFF}, {0x13, 0x02}, {0x15, 0x10}})
        op(dmc, Apu_Write, reg, value);
    op(dmc, Apu_Run, 0x30, 0x00);
    op(dmc, Apu_Read_Status, 0, 0);
    op(dmc, Apu_Write, 0x10, 0x4F);
    op(dmc, Apu_Write, 0x15, 0x10);
    op(dmc, Apu_Run, 0x30, 0x00);
    Write(folder / "dmc", dmc);

    // A foreign state of 8 bytes claiming the cycle 2^64 - 256 (the rest of the state reads as zeros),
    // then 2,632 cycles: once a hang, now refused at the load.
    Write(folder / "late_cycle", Bytes{Apu_Load_Foreign_State, 2, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       Apu_Run, 0x0A, 0x48});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    for (const char* folder : {"ines", "machine", "settings", "boards", "paths", "startup", "apu", "input"})
        fs::create_directories(root / folder);

    // LDA #$80; STA $2000 (NMI on); LDA #$18; STA $2001; loop: INC $10; LDA $10; STA $2007; JMP loop
    const Bytes program = {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x18, 0x8D, 0x01, 0x20,
                           0xE6, 0x10, 0xA5, 0x10, 0x8D, 0x07, 0x20, 0x4C, 0x0A, 0xC0};
    // Options: frame skip 2 with dirty double-size copies; skip 2, single-size copies
    // and sprite masks; skip 0 without copies and with the slower core. Whole
    // double-size copies cost the most per input; the fuzzer finds them by itself.
    Write(root / "ines" / "one_bank.nes", Image(1, 1, 0x00, 0x00, program, 0x0A));
    Write(root / "ines" / "two_banks.nes", Image(2, 1, 0x00, 0x00, program, 0x16));
    Write(root / "ines" / "mapper_65.nes", Image(1, 1, 0x01, 0x44, program, 0x20));
    Write(root / "ines" / "header_only.nes", Image(0, 0, 0x00, 0x00, {}));
    // NMI on; every frame: strobe the joypad, read its eight bits into $20-$27, and
    // move sprite 0 by what is held (A right, B down), then wait for the next NMI.
    const Bytes joypad_program = {
        0xA9, 0x80, 0x8D, 0x00, 0x20,  // $C000 LDA #$80; STA $2000
        0xA9, 0x18, 0x8D, 0x01, 0x20,  // $C005 LDA #$18; STA $2001
        0x4C, 0x0A, 0xC0,              // $C00A JMP $C00A (the NMI does the work)
        0x00, 0x00, 0x00,              // $C00D padding
        0xA9, 0x01, 0x8D, 0x16, 0x40,  // $C010 NMI: LDA #1; STA $4016
        0xA2, 0x00,                    //       LDX #0
        0xAD, 0x16, 0x40,              // $C017 LDA $4016
        0x95, 0x20,                    //       STA $20,X
        0xE8, 0xE0, 0x08, 0xD0, 0xF6,  //       INX; CPX #8; BNE $C017
        0xA5, 0x20, 0xF0, 0x02,        //       LDA $20; BEQ +2
        0xE6, 0x30,                    //       INC $30
        0xA5, 0x21, 0xF0, 0x02,        //       LDA $21; BEQ +2
        0xE6, 0x31,                    //       INC $31
        0xA5, 0x31, 0x8D, 0x04, 0x20,  //       LDA $31; STA $2004 (sprite 0: Y)
        0xA5, 0x30, 0x8D, 0x04, 0x20,  //       LDA $30; STA $2004 (tile)
        0xA9, 0x02, 0x8D, 0x14, 0x40,  //       LDA #2; STA $4014 (sprite DMA from $0200)
        0x40,                          //       RTI
    };
    Bytes joypad = Image(1, 1, 0x00, 0x00, joypad_program, 0x01);
    // NMI vector at $C010; then one joypad byte a frame after the data.
    joypad[16 + 16384 - 6] = 0x10;
    for (uint8_t held : {0x00, 0x01, 0x01, 0x03, 0x08, 0x10, 0x80, 0x41, 0x00, 0xFF}) joypad.push_back(held);
    Write(root / "ines" / "joypad.nes", joypad);

    auto machine = [&](const std::string& name, const Bytes& regs, const Bytes& code) {
        Bytes input = regs;
        input.resize(8 + 32, 0);
        input.insert(input.end(), code.begin(), code.end());
        Write(root / "machine" / name, input);
    };
    // Registers: A X Y SP P PC-low PC-high $2000.
    machine("loop", {0, 0, 0, 0xFF, 0, 0x00, 0x80, 0x80}, program);
    // JSR $8006; BRK; RTI-less loop ... JSR target: PHA; PLA; RTS
    machine("subroutine", {1, 2, 3, 0xFF, 0, 0x00, 0x80, 0},
            {0x20, 0x06, 0x80, 0x4C, 0x00, 0x80, 0x48, 0x68, 0x60});
    // Indirect modes through zero page and a sprite DMA.
    machine("indirect", {0x10, 0x04, 0x08, 0xFD, 0xC3, 0x00, 0x80, 0},
            {0xA1, 0x00, 0xB1, 0x02, 0x6C, 0xFF, 0x02, 0xA9, 0x02, 0x8D, 0x14, 0x40, 0x00});

    // Music files: an NSF whose INIT starts pulse 1, switches bank 1 into $9000 and writes the VRC6
    // and 5B registers; and the same as NSFe with titles, times and a playlist.
    Bytes music_code = {0x60,  // $8000 PLAY: RTS; INIT from $8001
                        0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0xFD, 0x8D, 0x02, 0x40, 0x8D, 0x03, 0x40,
                        0xA9, 0x01, 0x8D, 0xF9, 0x5F,                     // bank 1 at $9000
                        0xA9, 0x7F, 0x8D, 0x00, 0xA0, 0xA9, 0x80, 0x8D, 0x02, 0xA0,  // VRC6 pulse 2
                        0xA9, 0x08, 0x8D, 0x00, 0xC0, 0xA9, 0x0F, 0x8D, 0x00, 0xE0,  // 5B volume A
                        0x60};
    Bytes nsf = {'N', 'E', 'S', 'M', 0x1A, 1, 3, 1, 0x00, 0x80, 0x01, 0x80, 0x00, 0x80};
    nsf.resize(0x80, 0);
    nsf[0x6E] = 0xFF;
    nsf[0x6F] = 0x40;
    nsf[0x71] = 1;
    nsf[0x7B] = 0x21;
    nsf.insert(nsf.end(), music_code.begin(), music_code.end());
    nsf.resize(0x80 + 0x2000, 0x60);
    Write(root / "ines" / "music.nsf", nsf);
    Bytes nsfe = {'N', 'S', 'F', 'E'};
    const auto chunk = [&nsfe](const char* id, const Bytes& body) {
        const auto n = static_cast<uint32_t>(body.size());
        nsfe.insert(nsfe.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0});
        nsfe.insert(nsfe.end(), id, id + 4);
        nsfe.insert(nsfe.end(), body.begin(), body.end());
    };
    chunk("INFO", {0x00, 0x80, 0x01, 0x80, 0x00, 0x80, 0x00, 0x21, 3, 0});
    chunk("BANK", {0, 1});
    chunk("RATE", {0xA0, 0x0F});
    chunk("DATA", Bytes(nsf.begin() + 0x80, nsf.end()));
    chunk("auth", {'T', 0, 'A', 0, 'C', 0, 'R', 0});
    chunk("tlbl", {'a', 0, 'b', 0, 'c', 0});
    chunk("time", {0x10, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    chunk("plst", {2, 0, 1});
    chunk("NEND", {});
    Write(root / "ines" / "music.nsfe", nsfe);

    Board_Seeds(root / "boards");
    Apu_Seeds(root / "apu");

    Write_Text(root / "settings" / "typical.ini",
               "[Video]\nmasks=on\npalette=kestrano\n[CPU]\nCore=tamsk\n[General]\nFrameskip=3\nlastdir=/home/me/roms\n");
    Write_Text(root / "settings" / "odd.ini",
               "; a comment\n[general]\r\n frameskip = 7 \r\n\n[video]\npalette=\"lcd\"\n[CPU]\nCore\n=x\n");
    // A section whose header repeats (only the first counts), lone CR line ends and
    // a value that keeps its blanks inside quotes.
    Write_Text(root / "settings" / "repeats.ini",
               "[CPU]\n[cpu]\nCore=orbel\n[Video]\rpalette= \" lcd \"\r[General]\nlastdir=\n[General]\nFrameskip=9");

    // The input table: an "[Input]" section, a NUL, then events of four bytes (operation, key,
    // modifiers, more): keys down and up, pads, frames, focus, remappings.
    const std::string events("\0" "\x00\x00\x00\x00" "\x02\x00\x00\x00" "\x04\x01\x40\x05" "\x05\x00\x00\x00"
                             "\x05\x00\x00\x00" "\x07\x03\x00\x00" "\x06\x00\x00\x00" "\x01\x10\x01\x00",
                             33);
    Write_Text(root / "input" / "defaults", "[Video]\npalette=kestrano\n" + events);
    Write_Text(root / "input" / "remapped",
               "[Input]\njoypad1.a.1=Q\njoypad1.b.1=Z\njoypad1.start.2=pad:1:guide\nload.1=Ctrl+O\n"
               "joypad1.turboa.1=Space\nturborate=3\nbackground=on\n" + events);
    Write_Text(root / "input" / "odd",
               "[input]\nJOYPAD1.A.1=Ctrl+Q\njoypad1.a.2=Z\njoypad1.up.1=pad:0300c0de5e0400008e02000014010000:hat0up\n"
               "joypad2.b.2=pad:2:lefty-\nquit.1=none\njoypad1.b.1=Meta+Ctrl+Alt+Shift+X\nframeskip.up.1=Num++\n" + events);

    // Path names: a flag byte (1 relative, 2 upper case, 4 "\" for "/"), then the name.
    const std::pair<uint8_t, std::string> names[] = {
        {1, "Roms/Game.nes"},
        {3, "ROMS/GAME.NES"},
        {0, "roms/Sub/DEEP.nes"},
        {5, "a/b.nes"},
        {1, "a\\b.nes"},
        {1, "c\\d/e.nes"},
        {1, "d/D/d/D/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/x.nes"},
        {1, "d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/missing.nes"},
        {3, "mixed/DEEPER/deepest/end.nes"},
        {1, "MiXeD/up/MiXeD/./deeper/../deeper/DEEPEST/End.Nes"},
        {1, "loop1"},
        {1, "dangling"},
        {1, "link.nes"},
        {1, std::string(200, 'l') + ".NES"},
        {0, "\\\\Roms\\\\Game.nes"},
    };
    int n = 0;
    for (const auto& [flags, name] : names) {
        Bytes input = {flags};
        input.insert(input.end(), name.begin(), name.end());
        Write(root / "paths" / ("name" + std::to_string(n++)), input);
    }

    // Start-up: a flag byte (1 read-only, 2 a leftover beside it, 4 no file), then
    // the settings file; the writes the fuzzer adds are taken from the end.
    Write_Text(root / "startup" / "typical",
               std::string(1, '\0') +
                   "[Video]\nmasks=on\npalette=lcd\nspeedlimit=off\nscale=3\n[CPU]\nCore=orbel\n[General]\n"
                   "Frameskip=3\nlastdir=/home/me/roms\n");
    Write_Text(root / "startup" / "read_only", "\x03[CPU]\nCore=tamsk\n[General]\nlastdir=" +
                                                   std::string(300, 'd') + "\n");
    Write_Text(root / "startup" / "no_file", "\x04");
    return 0;
}
