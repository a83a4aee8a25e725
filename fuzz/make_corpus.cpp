// Writes the seed corpus of the fuzz targets: a few small valid inputs of our own.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    for (const char* folder : {"ines", "machine", "settings"}) fs::create_directories(root / folder);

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

    Write_Text(root / "settings" / "typical.ini",
               "[Video]\nmasks=on\npalette=kestrano\n[CPU]\nCore=tamsk\n[General]\nFrameskip=3\nlastdir=/home/me/roms\n");
    Write_Text(root / "settings" / "odd.ini",
               "; a comment\n[general]\r\n frameskip = 7 \r\n\n[video]\npalette=\"lcd\"\n[CPU]\nCore\n=x\n");
    // A section whose header repeats (only the first counts), lone CR line ends and
    // a value that keeps its blanks inside quotes.
    Write_Text(root / "settings" / "repeats.ini",
               "[CPU]\n[cpu]\nCore=orbel\n[Video]\rpalette= \" lcd \"\r[General]\nlastdir=\n[General]\nFrameskip=9");
    return 0;
}
