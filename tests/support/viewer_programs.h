#pragma once
// Cartridges for the viewers' tests, each a few bytes of code on one program bank and one pattern
// bank (the program at $8000, mirrored at $C000).
#include <cstdint>
#include <vector>

#include "support/ines_image.h"

namespace Test_Support {

// $8000: LDA #$80 / STA $2000 (NMI on) / JMP $8005.
// NMI at $8100: STA $2005 / LDA $4016 / STA $8000 / RTI.
inline Bytes Nmi_Program()
{
    return Ines_Image(1, 1)
        .Fill_Prg(0xEA)
        .Put(0x8000, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x05, 0x80})
        .Put(0x8100, {0x8D, 0x05, 0x20, 0xAD, 0x16, 0x40, 0x8D, 0x00, 0x80, 0x40})
        .Vectors(0x8100, 0x8000, 0x8000)
        .File();
}

// Waits for the picture unit, writes 32 palette bytes from $9000, fills $2000-$27FF with X ^ page,
// scrolls by (13, 7), takes the background from $1000 and shows it with its leftmost column; the
// name tables are mirrored vertically, the pattern bytes all differ.
inline Bytes Background_Program()
{
    const Bytes code = {
        0x78, 0xA9, 0x00, 0x8D, 0x00, 0x20, 0x8D, 0x01, 0x20,          // SEI, $2000 = $2001 = 0
        0x2C, 0x02, 0x20, 0x10, 0xFB, 0x2C, 0x02, 0x20, 0x10, 0xFB,    // two vertical blanks
        0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,    // $2006 = $3F00
        0xA2, 0x00, 0xBD, 0x00, 0x90, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x20, 0xD0, 0xF5,  // the palette
        0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,    // $2006 = $2000
        0xA0, 0x08, 0x84, 0x00, 0xA2, 0x00, 0x8A, 0x45, 0x00, 0x8D, 0x07, 0x20, 0xE8, 0xD0, 0xF7,
        0x88, 0xD0, 0xF0,                                              // 8 pages of X ^ Y
        0xA9, 0x0D, 0x8D, 0x05, 0x20, 0xA9, 0x07, 0x8D, 0x05, 0x20,    // scroll 13, 7
        0xA9, 0x10, 0x8D, 0x00, 0x20, 0xA9, 0x0A, 0x8D, 0x01, 0x20,    // background on, from $1000
        0x4C, 0x5A, 0x80};                                             // JMP $805A
    Bytes palette(32);
    for (int i = 0; i < 32; ++i) palette[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + 1) & 0x3F);
    // $3F10, $14, $18, $1C are $3F00, $04, $08, $0C: written last, they must hold the same.
    for (int i = 16; i < 32; i += 4) palette[static_cast<size_t>(i)] = palette[static_cast<size_t>(i - 16)];
    return Ines_Image(1, 1, 0x01)
        .Fill_Prg(0xEA)
        .Put(0x8000, code)
        .Put(0x9000, palette)
        .Vectors(0x8000, 0x8000, 0x8000)
        .Fill_Chr([](int32_t i) { return (i * 37 + i / 16 * 11) ^ (i >> 7); })
        .File();
}

}  // namespace Test_Support
